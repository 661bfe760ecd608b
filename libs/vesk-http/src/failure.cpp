// libcurl result codes sorted into failures while exchanging data and failures to reach a server.

#include "failure.h"

namespace vesk_http {

// Exchange is for failures once a connection carries data, the time-out included; Reach is for
// failures before a server takes part.
Failure failure_of(CURLcode code) {
  using enum FailureKind;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return {Exchange, "timeout"};
    case CURLE_SEND_ERROR:
    case CURLE_SEND_FAIL_REWIND:
      return {Exchange, "send"};
    case CURLE_RECV_ERROR:
      return {Exchange, "receive"};
    case CURLE_GOT_NOTHING:
      return {Exchange, "empty reply"};
    case CURLE_PARTIAL_FILE:
      return {Exchange, "cut-off reply"};
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_BAD_CONTENT_ENCODING:
      return {Exchange, "malformed reply"};
    // Named "address", as `post` names an address that `address::judge` refuses.
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return {Reach, "address"};
    case CURLE_COULDNT_RESOLVE_HOST:
      return {Reach, "name resolution"};
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
      return {Reach, "proxy"};
    case CURLE_COULDNT_CONNECT:
      return {Reach, "connect"};
    case CURLE_TOO_MANY_REDIRECTS:
      return {Reach, "redirect"};
    // Every certificate, cipher and handshake failure shares the one name "tls".
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED:
      return {Reach, "tls"};
    // Any code not listed above becomes Reach "transport", so each code maps to some failure.
    default:
      return {Reach, "transport"};
  }
}

}  // namespace vesk_http
