// The frame of every guided wizard: brand strip with the language switch and a cancel link, the
// wizard's title, the step count and the step indicator, around the current step's content.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

// A focused full page inside Base (no application shell, no flash banner). currentStep counts
// from 1; the indicator draws one item per label (done before currentStep, current at it,
// upcoming after), while totalSteps only feeds the "Step x of y" line. Texts come translated;
// title, labels and cancelURL are escaped. Each form among the children carries its own CSRFField.
void WizardShell(Html& h, const http::RequestContext& ctx, std::string_view title, int currentStep, int totalSteps,
                 const std::vector<std::string>& stepLabels, std::string_view cancelURL, const Component& children);

// One row of WizardTenancyPicker: the tenancy posted, its address and the line under it.
struct WizardPickRow {
  std::string tenancyID, address, subline;
};

// The picking step of a one-step wizard: a card that posts tenancy_id to action, one radio row per
// tenancy (the first checked), then the count and the next button. Its texts are keyPrefix +
// "pick_title", "pick_body", "pick_legend", "pick_count" (given the row count) and "pick_next";
// right(h, i) draws the right-hand side of row i. With `pages`, the rows are that page of a longer
// list: the count is of the whole list, and its page links ("Showing a-b of n") follow the rows.
void WizardTenancyPicker(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view keyPrefix,
                         const std::vector<WizardPickRow>& rows, const std::function<void(Html&, size_t)>& right,
                         const ListPageView* pages = nullptr);

// The picking step of an owner with more tenancies than a list of radio rows holds
// (kPickerListMax): the same card with a type-ahead search of the owner's current tenancies (GET
// /app/tenancies/search) posting tenancy_id, the count (`count` rows) and the next button. The page
// loads the pickers' script (SearchPickerScript) once.
void WizardTenancySearch(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view keyPrefix,
                         long count);

}  // namespace html
