// The tradespeople collaborator of the Handler: tells a tradesperson of a maintenance job newly
// assigned to them. Null on the Handler until the contractors' mail is wired, and then nothing is
// sent.
#pragma once
#include <string>

namespace http {
struct RequestContext;
}

namespace handler {

class TradieNotifier {
 public:
  virtual ~TradieNotifier() = default;
  // A job of the owner at the property (title as saved) is now assigned to the tradesperson.
  // Called during the request, after the commit: reads what the mail needs in the owner's scope
  // and sends it in the background, in the request's language. Never throws; failures are
  // logged by the implementation.
  virtual void NewJob(const http::RequestContext& ctx, const std::string& ownerID, const std::string& tradieID,
                      const std::string& title, const std::string& propertyID) = 0;
};

}  // namespace handler
