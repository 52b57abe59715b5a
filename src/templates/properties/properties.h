// The property register's pages: the list, the property form (main fields, Healthy Homes,
// listing, accessibility and photos sections) with its page and the removal page (the summary page is
// property_summary.h).
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "http/context.h"
#include "http/url.h"
#include "model/property.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

// GET /app/properties: a page of the owner's properties, newest first, with a search box and page
// links past a page of them; managedBy maps a property id to the name of the property manager who
// looks after it.
void PropertiesPage(Html& h, const http::RequestContext& ctx, const std::vector<model::Property>& props,
                    const std::unordered_map<std::string, std::string>& managedBy, std::string_view flash,
                    const ListPageView& view);

// The add or edit page around the property form; p is null for a new property.
// A refused post of the property form: the fields come back as typed, and the message stands by
// the field it concerns (above the form when field is empty).
struct PropertyFormRefusal {
  const http::Values* posted = nullptr;
  std::string field{};
};
void PropertyFormPage(Html& h, const http::RequestContext& ctx, const model::Property* p, std::string_view errMsg,
                      const PropertyFormRefusal& refusal = {});
void propertyFormInner(Html& h, const http::RequestContext& ctx, const model::Property* p, std::string_view errMsg,
                       const PropertyFormRefusal& refusal = {});

// One Healthy Homes row (label and hint already translated) and the compliance badge of a count.
void hhStandardRow(Html& h, const http::RequestContext& ctx, std::string_view label, std::string_view prefix,
                   const model::HHStandard& std, std::string_view hint);
void hhBadge(Html& h, int count);

void propertyListingSection(Html& h, const http::RequestContext& ctx, const model::Property& p);
void propertyAccessibilitySection(Html& h, const http::RequestContext& ctx, const model::Property& p);
void accessibilityCheck(Html& h, const http::RequestContext& ctx, std::string_view name, bool checked,
                        std::string_view labelKey, std::string_view helpKey);
// A list item with a check mark and the label when on; nothing at all when off.
void accessLine(Html& h, const http::RequestContext& ctx, bool on, std::string_view labelKey);
void propertyPhotosSection(Html& h, const http::RequestContext& ctx, const model::Property& p);

// GET /app/properties/{id}/delete: transfer to another account, or remove for good.
void PropertyDeletePage(Html& h, const http::RequestContext& ctx, std::string_view id, std::string_view address,
                        std::string_view flashErr);

}  // namespace html
