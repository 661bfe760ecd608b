// The ladder: every rung of the main database's schema, in order.
#include "schema/rungs.h"
#include "vesk_store/migrate.h"

namespace vesk_store::migrate {

// Versions must stay ascending and end at SUPPORTED_VERSION, because migrate asserts the last
// entry equals it and skips every rung at or below the store's user_version. A new rung goes at
// the end, with the array size raised. Editing an existing rung's statements changes the digest,
// and stores already at the supported version then fail with LadderChanged.
const std::array<Rung, 27> LADDER = {{
    {1, schema::rung_01},  {2, schema::rung_02},  {3, schema::rung_03},  {4, schema::rung_04},
    {5, schema::rung_05},  {6, schema::rung_06},  {7, schema::rung_07},  {8, schema::rung_08},
    {9, schema::rung_09},  {10, schema::rung_10}, {11, schema::rung_11}, {12, schema::rung_12},
    {13, schema::rung_13}, {14, schema::rung_14}, {15, schema::rung_15}, {16, schema::rung_16},
    {17, schema::rung_17}, {18, schema::rung_18}, {19, schema::rung_19}, {20, schema::rung_20},
    {21, schema::rung_21}, {22, schema::rung_22}, {23, schema::rung_23}, {24, schema::rung_24},
    {25, schema::rung_25}, {26, schema::rung_26}, {27, schema::rung_27},
}};

}  // namespace vesk_store::migrate
