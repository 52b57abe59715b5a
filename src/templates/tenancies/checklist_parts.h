// What the move-in and move-out checklist pages share: the step card with its status icon and
// not-applicable toggle, the progress card, and the script that recounts progress and saves the
// whole form in the background 800 ms after the last change.
#pragma once
#include <string>
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// The look a step is drawn with at page load.
enum class StepLook { Open, Done, Skipped };

// One step card. prefix names the page's data attributes ("cl" or "eot": data-cl-step,
// data-cl-icon, data-cl-skip-toggle); the title labels the step's date input (id and name
// dateField). The card's inputs that make the step done carry data-done-field; the children are
// the step's further fields. skipped ticks the hidden skip box "skip_<key>".
struct StepCard {
  std::string_view prefix;
  std::string_view key;
  std::string_view title;
  std::string_view dateField;
  std::string_view dateValue;
  std::string_view hint;
  StepLook look = StepLook::Open;
  bool skipped = false;
};
void checklistStepCard(Html& h, const http::RequestContext& ctx, const StepCard& c, const Component& children);

// The hidden skip box and its N/A / Undo skip button.
void checklistSkipButton(Html& h, const http::RequestContext& ctx, std::string_view prefix, std::string_view key,
                         bool skipped);

// The progress card: "<done>/<total> <steps>", the bar at pct %, and the all-complete line.
void checklistProgressCard(Html& h, std::string_view prefix, std::string_view progressLabel, std::string_view stepsWord,
                           std::string_view allCompleteText, int done, int total, int pct);

// The attributes of the checklist form (after its id and action): the script's texts, the prefix,
// the step total and how the script rounds the percentage ("down" or "nearest").
void checklistFormAttrs(Html& h, const http::RequestContext& ctx, std::string_view prefix, int total,
                        std::string_view rounding);

// The page script (one per page).
void checklistScript(Html& h, const http::RequestContext& ctx);

}  // namespace html
