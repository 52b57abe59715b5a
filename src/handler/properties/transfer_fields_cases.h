// The transfer form's refusals, on either database: an address or message over its length, or not
// UTF-8, draws the page again (422) with the field's message and what was typed; no invitation.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "http/response.h"
#include "templates/html.h"

namespace transferfieldstest {

using Fields = std::vector<std::pair<std::string, std::string>>;

// submit posts the given fields and returns the response; invitations counts the stored
// invitations. The caller supplies both, so the cases know nothing of the database.
inline void RunFieldRefusals(const std::function<http::Response(const Fields&)>& submit,
                             const std::function<long long()>& invitations) {
  // Comparing with a count taken first lets the test run where invitations already exist.
  const long long before = invitations();
  // 2001 is one character over the message limit. The byte FF occurs nowhere in UTF-8, and C3
  // opens a two-byte sequence that the end of the text cuts short.
  struct Case {
    std::string field, value, message;
  } cases[] = {
      {"to_email", std::string(100'000, 'b') + "@example.com", "Buyer's e-mail: at most 254 characters, please."},
      {"to_email", "b\xFF@example.com",
       "Buyer's e-mail: holds characters that could not be read. Please type it again."},
      {"message", std::string(2001, 'm'), "Message: at most 2000 characters, please."},
      {"message", "See\xC3", "Message: holds characters that could not be read. Please type it again."},
  };
  for (const auto& c : cases) {
    // Each case spoils one field of an otherwise valid form, so the refusal can come only from
    // that field.
    Fields fields = {{"to_email", "buyer@example.com"}, {"message", "See you"}, {"include_tenancy", "true"}};
    for (auto& [k, v] : fields)
      if (k == c.field) v = c.value;
    auto res = submit(fields);
    EXPECT_EQ(res.status, 422) << c.field;
    // The apostrophe in "Buyer's" is why the message is escaped before the search.
    EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.field;
    // Values with unreadable bytes are not looked for, but the other field of the same post still
    // is.
    for (const auto& [k, v] : fields)
      if (k != "include_tenancy" && v.find('\xFF') == std::string::npos && v.find('\xC3') == std::string::npos) {
        EXPECT_TRUE(res.body.find("value=\"" + html::Escape(v) + "\"") != std::string::npos ||
                    res.body.find(">" + html::Escape(v) + "</textarea>") != std::string::npos)
            << c.field << ": " << k << " as typed";
      }
  }
  EXPECT_EQ(invitations(), before);
}

}  // namespace transferfieldstest
