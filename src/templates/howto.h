// How-to guides: short step-by-step explanations of one area each, in a full form for the help
// page and a quick form for the guided empty state of list pages. Texts are built in (English)
// and replaced by catalogue entries where the catalogues hold them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct howtoStep {
  std::string Title;  // plain text
  std::string Body;   // trusted HTML of our own (<strong>, <code>, entities, links)
};

struct HowToGuide {
  std::string ID;  // lower-case words joined by hyphens
  std::string Title;
  std::string Intro;
  std::vector<howtoStep> Steps;
  std::vector<howtoStep> QuickSteps;
};

// The text of one field of a guide: the catalogue's "ll.howto.<id_with_underscores>.<subKey>"
// (PMHowToT: "pm.howto."), else the built-in fallback. A catalogue text equal to its key counts
// as missing.
std::string HowToT(const http::RequestContext& ctx, std::string_view id, std::string_view subKey,
                   std::string_view fallback);
std::string PMHowToT(const http::RequestContext& ctx, std::string_view id, std::string_view subKey,
                     std::string_view fallback);
// True for the guides whose catalogue keys begin "pm.howto." (the help page reads them through
// PMHowToT).
bool usesPMHowToKeys(std::string_view id);

HowToGuide GuideFirstSteps();
HowToGuide GuideRecordingPayments();
HowToGuide GuideDocuments();
HowToGuide GuideReminders();
HowToGuide GuideComms();
HowToGuide GuideTemplates();
HowToGuide GuideContractors();
HowToGuide GuideMaintenance();
HowToGuide GuideInspections();
HowToGuide GuideActivity();
HowToGuide GuideExpenses();
HowToGuide GuideBankAccounts();
HowToGuide GuideTribunal();
HowToGuide GuideTeamAccess();
HowToGuide GuideApplicants();
HowToGuide GuideApplicantCreditCheck();
HowToGuide GuideBondLodgement();
HowToGuide GuidePMGettingStarted();
HowToGuide GuidePMLandlordContacts();
HowToGuide GuidePMStatements();
HowToGuide GuidePMViewings();
HowToGuide GuidePMCompliance();
HowToGuide GuidePMVacancies();
HowToGuide GuideNotificationPrefs();
HowToGuide GuideOwnerShares();
HowToGuide GuideHealthyHomesAlerts();
HowToGuide GuideNZBN();
HowToGuide GuideXeroIntegration();
HowToGuide GuidePomrel();
HowToGuide GuideSelfHosted();
HowToGuide GuideACLRoles();
HowToGuide GuideActivityFilter();
HowToGuide GuidePMAgents();
HowToGuide GuidePMAccessModel();
HowToGuide GuideSharedAccountAccess();

// For the help page: the eight property-manager guides (shown to property managers, first),
// and the other guides it lists (every guide but the activity guide), each in table order.
std::vector<HowToGuide> PMHowToGuides();
std::vector<HowToGuide> LandlordHowToGuides();

// The message of an empty list with the quick steps of a guide and a link to the full guide.
void EmptyStateWithGuide(Html& h, const http::RequestContext& ctx, std::string_view message, const HowToGuide& g);

}  // namespace html
