// The pages about a whole account, seen from outside, for a landlord with one property in New
// Zealand and one in each of the eight Australian states and territories, added through the
// property form (New Zealand last): the help centre's guides and cards, the letter library and the
// arrears guide show each jurisdiction's own bond authority and period, entry notice, inspection
// limit and rent notice, and none of another's; the account stays in the last state added while
// New Zealand stays one of its jurisdictions. The figures below are the law's, written by hand.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cloud_node.h"
#include "cloud_signup.h"
#include "instance.h"
#include "mailer/smtp_server_testing.h"

using namespace cloudtest;

namespace {

struct Law {
  const char* code;
  const char* line1;
  const char* city;
  const char* postcode;
  const char* bond;        // the bond authority and its period; "" where there is none to lodge with
  const char* entry;       // written notice before a routine inspection
  const char* limit;       // how often routine inspections may be made
  const char* rentNotice;  // the notice a rent increase needs
  const char* inspectionTitle;
  const char* arrearsCite;  // what the arrears guide cites for unpaid rent
  const char* actMark;      // a text only this jurisdiction's statute or tribunal carries
};

const Law kLaws[] = {
    {"QLD", "1 Queen St", "Brisbane", "4000", "Residential Tenancies Authority (RTA) within 10 days", "7 days",
     "at most once every 3 months", "2 months", "7-Day Inspection Notice",
     "section 280 of the RTRA Act 2008 (7-day remedy period)", "Rooming Accommodation"},
    {"NSW", "1 George St", "Sydney", "2000", "NSW Fair Trading - Rental Bonds Online within 10 working days", "7 days",
     "at most 4 times in 12 months", "60 days", "7-Day Inspection Notice",
     "section 88 of the Residential Tenancies Act 2010", "Act 2010"},
    {"VIC", "1 Collins St", "Melbourne", "3000", "Residential Tenancies Bond Authority (RTBA) within 10 working days",
     "7 days", "at most once every 6 months", "60 days", "7-Day Inspection Notice",
     "section 91ZM of the Residential Tenancies Act 1997", "(VCAT)"},
    {"SA", "1 King William St", "Adelaide", "5000", "Consumer and Business Services (CBS) within 14 days", "7 days",
     "at most once every 4 weeks", "60 days", "7-Day Inspection Notice",
     "section 80 of the Residential Tenancies Act 1995", "Act 1995"},
    {"WA", "1 Hay St", "Perth", "6000",
     "Department of Local Government, Industry Regulation and Safety) within 14 days", "7 days",
     "at most 4 times in 12 months", "60 days", "7-Day Inspection Notice",
     "section 62 of the Residential Tenancies Act 1987", "Act 1987"},
    {"TAS", "1 Elizabeth St", "Hobart", "7000", "Rental Deposit Authority (CBOS) within 3 working days", "24 hours",
     "at most once every 3 months", "60 days", "24-Hour Inspection Notice",
     "section 42 of the Residential Tenancy Act 1997", "Residential Tenancy Act"},
    {"NT", "1 Smith St", "Darwin", "0800", "", "7 days", "at most once every 3 months", "30 days",
     "7-Day Inspection Notice", "section 76 of the Residential Tenancies Act 1999", "Act 1999"},
    {"ACT", "1 Northbourne Ave", "Canberra", "2600", "ACT Revenue Office within 14 days", "7 days",
     "at most twice in 12 months", "56 days", "7-Day Inspection Notice",
     "section 87 of the Residential Tenancies Act 1997 (ACT)", "(ACT)"},
    {"NZ", "1 Queen St", "Auckland", "1010", "Tenancy Services (MBIE) within 23 working days", "48 hours",
     "at most once every 4 weeks", "60 days", "48-Hour Inspection Notice", "section 56",
     "Residential Tenancies Act 1986"},
};

bool has(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

// The text of an element of the page by its id (up to the next element of the same tag's end is
// not needed here: the panels are read whole).
std::string panel(const std::string& page, const std::string& id, const std::string& nextID) {
  const size_t at = page.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "";
  const size_t end = nextID.empty() ? std::string::npos : page.find("id=\"" + nextID + "\"", at);
  return page.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// The New Zealand texts no Australian page may state.
const char* const kNZOnly[] = {"MBIE",          "23 working days", "Tenancy Tribunal",
                               "Healthy Homes", "48 hours",        "Residential Tenancies Act 1986"};

void eachJurisdictionsOwnLaw(CloudNode& node, mailtest::SMTPServer& smtp) {
  ASSERT_EQ(node.call("POST", "/testing/flush-rate-limits").status, 204);
  signUpOwner(node, smtp, "nine@example.com", "Nina Nine");
  const auto form = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"_csrf", node.jar["tb_csrf"]});
    return node.call("POST", path, cloudFormEncode(fields), "application/x-www-form-urlencoded");
  };
  // The eight states in turn, then New Zealand, each through the property form.
  for (const Law& l : kLaws) {
    std::vector<std::pair<std::string, std::string>> fields = {{"address_line1", l.line1},
                                                               {"city", l.city},
                                                               {"postcode", l.postcode}};
    if (std::string(l.code) == "NZ") fields.push_back({"country", "NZ"});
    else fields.insert(fields.end(), {{"country", "AU"}, {"state", l.code}});
    const Answer added = form("/app/properties", fields);
    ASSERT_EQ(added.status, 303) << l.code << " " << added.body.substr(0, 300);
  }

  // No jurisdiction asked for: the account's own, the last state added (the Territory: New Zealand,
  // added after it, does not take the account back), with every one held on offer.
  const Answer help = node.call("GET", "/app/help");
  ASSERT_EQ(help.status, 200);
  EXPECT_TRUE(has(help.body, "id=\"help-root\" data-jurisdiction=\"ACT\""));
  EXPECT_TRUE(has(help.body, "ACT Resources"));
  for (const Law& l : kLaws)
    EXPECT_TRUE(has(help.body, "href=\"/app/help?jurisdiction=" + std::string(l.code) + "\"")) << l.code;

  for (const Law& l : kLaws) {
    SCOPED_TRACE(l.code);
    const std::string code = l.code;
    const bool nz = code == "NZ";
    const std::string q = "?jurisdiction=" + code;

    // The help centre: the How To guides and the feature cards.
    const Answer h = node.call("GET", "/app/help" + q);
    ASSERT_EQ(h.status, 200);
    EXPECT_TRUE(has(h.body, "id=\"help-root\" data-jurisdiction=\"" + code + "\""));
    EXPECT_TRUE(has(h.body,
                    "aria-current=\"page\" class=\"rounded-full bg-indigo-600 px-3 py-1 font-medium "
                    "text-white\">" +
                        code + "</a>"));
    const std::string guides = panel(h.body, "panel-howto", "panel-features");
    const std::string cards = panel(h.body, "panel-features", "panel-resources");
    ASSERT_FALSE(guides.empty());
    ASSERT_FALSE(cards.empty());
    if (*l.bond) {
      EXPECT_TRUE(has(guides, "A bond must be lodged with "));
      EXPECT_TRUE(has(guides, std::string(l.bond) + " of receiving it."));
    } else {
      EXPECT_TRUE(has(guides, "there is no bond authority"));
    }
    EXPECT_TRUE(has(guides, std::string("routine inspections may be made ") + l.limit + ", with at least " + l.entry +
                                "' written notice"));
    // (The guides' steps are markup of our own: an apostrophe is written as it is.)
    EXPECT_TRUE(has(guides, std::string("the rent-notice deadline (") + l.rentNotice + "' notice"));
    EXPECT_TRUE(has(guides, "Record the new rent from the effective date"));
    EXPECT_FALSE(has(guides, "edit the tenancy and enter the new rent"));
    EXPECT_TRUE(has(cards, std::string("the law allows them ") + l.limit + ", with at least " + l.entry));
    EXPECT_TRUE(has(cards, std::string("(") + l.rentNotice + "&#39; notice)"));
    // No other jurisdiction's figures.
    for (const Law& other : kLaws) {
      if (&other == &l || !*other.bond) continue;
      EXPECT_FALSE(has(h.body, other.bond)) << other.code;
    }
    if (!nz) {
      for (const char* text : kNZOnly) EXPECT_FALSE(has(guides + cards, text)) << text;
    }
    EXPECT_EQ(has(cards, "id=\"section-healthy-homes\""), nz);

    // The letter library: its own entry notice; New Zealand's notices only in New Zealand.
    const Answer lib = node.call("GET", "/app/templates" + q);
    ASSERT_EQ(lib.status, 200);
    const std::string letters = panel(lib.body, "panel-common", "panel-custom");
    EXPECT_TRUE(has(letters, "class=\"space-y-2\" data-jurisdiction=\"" + code + "\""));
    for (const Law& other : kLaws)
      EXPECT_EQ(has(letters, std::string(">") + other.inspectionTitle + "<"),
                std::string(other.inspectionTitle) == l.inspectionTitle)
          << other.inspectionTitle;
    EXPECT_TRUE(has(letters, std::string("at least ") + l.entry)) << letters.substr(0, 2000);
    EXPECT_TRUE(has(letters, nz ? "formal 60-day notice" : std::string("(") + l.rentNotice + ") has run"));
    EXPECT_EQ(has(letters, "Notice of Anti-Social Behaviour"), nz);
    EXPECT_EQ(has(letters, "RTA s.48"), nz);
    EXPECT_TRUE(has(letters, "href=\"/app/templates/inspection-48h/fill" + q + "\""));

    // The arrears guide: the statute of this jurisdiction alone.
    const Answer guide = node.call("GET", "/app/arrears-guide" + q);
    ASSERT_EQ(guide.status, 200);
    EXPECT_TRUE(has(guide.body, "space-y-4\" data-jurisdiction=\"" + code + "\""));
    EXPECT_TRUE(has(guide.body, l.arrearsCite)) << guide.body.substr(0, 3000);
    for (const Law& other : kLaws) {
      if (&other != &l && !has(l.actMark, other.actMark) && !has(other.actMark, l.actMark)) {
        EXPECT_FALSE(has(guide.body, other.actMark)) << other.code;
      }
    }
    EXPECT_EQ(has(guide.body, "href=\"https://www.tenancy.govt.nz/\""), nz);
  }

  // Victoria and New South Wales end the tenancy for unpaid rent; they do not ask for it by notice.
  const Answer vic = node.call("GET", "/app/arrears-guide?jurisdiction=VIC");
  EXPECT_TRUE(has(vic.body, "notice ending the tenancy for unpaid rent"));
  EXPECT_FALSE(has(vic.body, "allowing at least 14 days to pay the arrears"));
  const Answer qld = node.call("GET", "/app/arrears-guide?jurisdiction=QLD");
  EXPECT_TRUE(has(qld.body, "allowing at least 7 days to pay the arrears"));

  // A jurisdiction the account does not hold never chooses the law: another landlord with a New
  // South Wales property alone asking for Queensland's reads New South Wales'.
  node.jar.clear();
  signUpOwner(node, smtp, "solo@example.com", "Sol Solo", smtp.deliveries().size());
  ASSERT_EQ(form("/app/properties", {{"address_line1", "9 Pitt St"},
                                     {"city", "Sydney"},
                                     {"postcode", "2000"},
                                     {"country", "AU"},
                                     {"state", "NSW"}})
                .status,
            303);
  const Answer solo = node.call("GET", "/app/help?jurisdiction=QLD");
  EXPECT_TRUE(has(solo.body, "id=\"help-root\" data-jurisdiction=\"NSW\""));
  EXPECT_FALSE(has(solo.body, "id=\"law-chooser\""));
  EXPECT_FALSE(has(solo.body, "Residential Tenancies Authority (RTA)"));
  EXPECT_EQ(node.in.Stop(), 0);
}

std::map<std::string, std::string> lawNodeSettings(mailtest::SMTPServer& smtp) {
  return {{"SMTP_HOST", "127.0.0.1"},
          {"SMTP_PORT", smtp.port()},
          {"SMTP_FROM", "noreply@tallowbrook.test"},
          {"SCHEDULER_TEST_RUN_AFTER", "3600"}};
}

}  // namespace

TEST(LawPages, EachJurisdictionsOwnLawOnSQLite) {
  mailtest::SMTPServer smtp;
  auto env = lawNodeSettings(smtp);
  env["DATABASE_URL"] = "sqlite:" + tbtest::TempDir("tb-law-pages") + "/cloud.db";
  CloudNode node(env);
  eachJurisdictionsOwnLaw(node, smtp);
}

TEST(LawPages, EachJurisdictionsOwnLawOnPostgreSQL) {
  mailtest::SMTPServer smtp;
  CloudNode node(lawNodeSettings(smtp));
  eachJurisdictionsOwnLaw(node, smtp);
}
