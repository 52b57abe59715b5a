// The help centre page (How To guides, feature cards, NZ resources) and the components it draws
// them with.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "jurisdiction/config.h"
#include "templates/howto.h"
#include "templates/html.h"
#include "templates/law_choice.h"

namespace html {

// One row of a feature card: English title and one-line description, and the catalogue number N
// of its keys "ll.help.<card>.fN_title" / "fN_desc" (numbers ascend and may skip).
struct helpFeature {
  std::string Title;
  std::string Desc;
  int N = 0;
};

// One outside link of the NZ Resources tab (plain text, written unchanged).
struct nzResource {
  std::string Title;
  std::string Desc;
  std::string URL;
  std::string Domain;
};

// A feature card of the help page.
struct HelpCard {
  std::string ID;
  std::string Link;  // the area's page; "" for none (also when this site does not serve it)
  std::string Title;
  std::string Intro;
  std::vector<helpFeature> Rows;
  bool NZOnly = false;
};

// A group of outside links: catalogue keys of its title and intro, and its links.
struct NZResourceGroup {
  std::string TitleKey;
  std::string IntroKey;
  std::vector<nzResource> Resources;
};

// The catalogue text of "ll.help.<card id, '-' -> '_'>.<ending>", or the fallback when no
// catalogue has it.
std::string helpT(const http::RequestContext& ctx, std::string_view cardID, std::string_view ending,
                  std::string_view fallback);

// One feature card (element id "section-<id>"); an empty link draws no link.
void helpSection(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view link,
                 std::string_view title, std::string_view intro, const std::vector<helpFeature>& rows);
// One closed group of outside links (class "nz-group"); title and intro come translated.
void nzResourceGroup(Html& h, std::string_view title, std::string_view intro, const std::vector<nzResource>& rows);
// One closed How To entry (class "howto-section", id "howto-<id>") in the general look.
void howtoSection(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view title,
                  std::string_view intro, const std::vector<howtoStep>& steps);
void howtoGuide(Html& h, const http::RequestContext& ctx, const HowToGuide& g);
// The same entry in the property-manager look, texts under "pm.howto.".
void pmHowtoGuide(Html& h, const http::RequestContext& ctx, const HowToGuide& g);

// The page's content, built once (the texts are fixed; the catalogues translate them per request).
// The general How To list in page order: guide records and the guides written into this page.
const std::vector<HowToGuide>& HelpHowToEntries();
// The general How To list as a jurisdiction's law words it: its bond authority and period, its
// entry notice and inspection limit, its rent notice and tribunal; a guide whose subject does not
// exist there (Healthy Homes, the NZ Business Number) is left out.
std::vector<HowToGuide> HelpHowToEntriesFor(const jurisdiction::Config& rules);
// The property-manager guides, the same way.
std::vector<HowToGuide> HelpPMGuidesFor(const jurisdiction::Config& rules);
// The guides of this page's own (the ones without a guide record elsewhere).
const std::vector<HowToGuide>& HelpPageGuides();
// Every feature card in page order, the New Zealand-only ones marked; the rent-rule rows worded
// for the jurisdiction's record.
std::vector<HelpCard> HelpCards(const jurisdiction::Config& rules);
// The four groups of the NZ Resources tab in page order.
const std::vector<NZResourceGroup>& HelpNZResources();

// The rules and authorities of an Australian state's Resources tab, from its record: what the
// tribunal, the bond authority and the statute are, and each rule the application applies.
std::vector<nzResource> HelpStateResources(const jurisdiction::Config& rules);

// The help page under the law of the jurisdiction shown (one of those the account holds, with a
// chooser between them): tabs How To, Features and the jurisdiction's Resources (New Zealand's
// groups; an Australian state's rules and authorities).
void HelpPage(Html& h, const http::RequestContext& ctx, const LawChoice& law);

}  // namespace html
