// The public landing pages: the landing shell, the two country home pages, the FAQ and the
// switching page. Static: every text is a catalogue entry, the head texts fixed English.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// One whole document of the landing pages: head (title, description, canonical and alternate
// links), the navigation bar with two language switchers, the children, the footer with the
// third, and the script that keeps site links under the page's country prefix.
void homeBase(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view description,
              const Component& children);

// The home page of a country: Australian for exactly "AU", else New Zealand (whose hero links
// to the property-manager site on `domain`).
void HomePage(Html& h, const http::RequestContext& ctx, std::string_view country, std::string_view domain);
void homeHeroAU(Html& h, const http::RequestContext& ctx);
void homeHeroNZ(Html& h, const http::RequestContext& ctx, std::string_view domain);

// The FAQ of a country: Australian for exactly "AU", else New Zealand.
void FAQPage(Html& h, const http::RequestContext& ctx, std::string_view country);
void faqPageAU(Html& h, const http::RequestContext& ctx);
void faqPageNZ(Html& h, const http::RequestContext& ctx);
// A section of questions (a heading and a definition list around the children) and one item
// whose answer is our own catalogue markup.
void faqSection(Html& h, std::string_view title, const Component& children);
void faqItemRaw(Html& h, std::string_view question, const SafeHtml& answer);

// The switching page, the same for both countries.
void SwitchPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
