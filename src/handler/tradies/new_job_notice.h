// The new-job notice: a plain-text mail telling a contractor of a maintenance job newly assigned to
// them, composed in the request and sent in the background (SMTP when configured, else the cloud
// relay, else nothing). Outside the send pipeline: no preference, unsubscribe or sent-mail record.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/tradie_notifier.h"

namespace handler {

// The notice's subject and body: the greeting by the contractor's name ("Kia ora Ann,", "Hello,"
// without one), a blank line, the intro (with the owner's name in parentheses when known), a
// blank line, the job title, the property's address when known, a blank line, the call to action
// and the jobs link when there is one (then a blank line), the tradesperson's sign-up link when
// there is one (then a blank line), and the sign-off.
struct TradieNewJobMail {
  std::string Subject, Body;
};
TradieNewJobMail tradieNewJobMail(const http::RequestContext& ctx, std::string_view tradieName,
                                  std::string_view ownerName, std::string_view title, std::string_view propertyAddress,
                                  std::string_view jobsLink, std::string_view signUpLink = {});

// The job portal's list on the applicant host ("https://apply.<application domain>/tradie/jobs");
// empty in the self-hosted edition, which serves no portal, and without a domain.
std::string tradieJobsLink(const runtime::Config& cfg);

// Reads the contractor's address and name, the property's address and the owner's name in one read
// scope of the owner; sends nothing without a tradesperson id or an address. Never throws: a send
// failure is logged with the address masked.
void sendTradieNewJobNotification(Handler& h, const http::RequestContext& ctx, const std::string& ownerID,
                                  const std::string& tradieID, const std::string& title, const std::string& propertyID);

// The Handler's TradieNotifier: the notice above.
class TradieNewJobMailer : public TradieNotifier {
 public:
  explicit TradieNewJobMailer(Handler& h) : h_(h) {}
  void NewJob(const http::RequestContext& ctx, const std::string& ownerID, const std::string& tradieID,
              const std::string& title, const std::string& propertyID) override {
    sendTradieNewJobNotification(h_, ctx, ownerID, tradieID, title, propertyID);
  }

 private:
  Handler& h_;
};

}  // namespace handler
