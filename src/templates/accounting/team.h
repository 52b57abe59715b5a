// Team access in the accounting area: the invitation form, the members and pending invitations,
// the roles box; and the invitation e-mail.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A member (an accepted access row) or a pending invitation.
struct TeamRow {
  std::string ID;  // the access row's id (member) or the invitation's id (pending)
  std::string Email;
  std::string Name;  // members only: the account's full name
  std::string Role;
  std::string Date;  // "7 Mar 2025": accepted (member) or sent (pending)
  bool Accepted = false;
};

struct AccountingTeamData {
  std::vector<TeamRow> Rows;
};

void AccountingTeamPage(Html& h, const http::RequestContext& ctx, const AccountingTeamData& d);

// "an" before a word starting with a vowel (a, e, i, o, u in either case), else "a".
std::string aOrAn(std::string_view word);

struct TeamInviteMail {
  std::string Subject, HTML, Text;
};
// The invitation: the owner's name, the stored role, the accept link, the application domain.
TeamInviteMail TeamInviteEmail(const http::RequestContext& ctx, std::string_view ownerName, std::string_view role,
                               std::string_view link, std::string_view appDomain);

}  // namespace html
