// The frame of every guided wizard: brand strip with the language switch and a cancel link, the
// wizard's title, the step count and the step indicator, around the current step's content.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A focused full page inside Base (no application shell, no flash banner). currentStep counts
// from 1; the indicator draws one item per label (done before currentStep, current at it,
// upcoming after), while totalSteps only feeds the "Step x of y" line. Texts come translated;
// title, labels and cancelURL are escaped. Each form among the children carries its own CSRFField.
void WizardShell(Html& h, const http::RequestContext& ctx, std::string_view title, int currentStep, int totalSteps,
                 const std::vector<std::string>& stepLabels, std::string_view cancelURL, const Component& children);

}  // namespace html
