#pragma once
// The SQL batches of the main database's schema ladder, one per file (rung_NN.cpp).
// A rung that has shipped is frozen: its normalized text is part of the ladder digest that
// every store records. Change the schema by adding a rung, never by editing one.

#include <string_view>

namespace vesk_store::migrate::schema {

extern const std::string_view rung_01;
extern const std::string_view rung_02;
extern const std::string_view rung_03;
extern const std::string_view rung_04;
extern const std::string_view rung_05;
extern const std::string_view rung_06;
extern const std::string_view rung_07;
extern const std::string_view rung_08;
extern const std::string_view rung_09;
extern const std::string_view rung_10;
extern const std::string_view rung_11;
extern const std::string_view rung_12;
extern const std::string_view rung_13;
extern const std::string_view rung_14;
extern const std::string_view rung_15;
extern const std::string_view rung_16;
extern const std::string_view rung_17;
extern const std::string_view rung_18;
extern const std::string_view rung_19;
extern const std::string_view rung_20;
extern const std::string_view rung_21;
extern const std::string_view rung_22;
extern const std::string_view rung_23;
extern const std::string_view rung_24;
extern const std::string_view rung_25;
extern const std::string_view rung_26;
extern const std::string_view rung_27;

}  // namespace vesk_store::migrate::schema
