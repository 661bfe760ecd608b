#pragma once
// The failure a libcurl result code stands for.

#include <curl/curl.h>

#include "vesk_http/post.h"

namespace vesk_http {

Failure failure_of(CURLcode code);

}  // namespace vesk_http
