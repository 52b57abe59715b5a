// The document signer for features.
#include "handler/signing.h"

namespace handler {

const runtime::Signer* requireSigner(const Handler& h, http::Response& res) {
  if (!h.Signer) res.Error("Document signing is not configured", 503);
  return h.Signer.get();
}

}  // namespace handler
