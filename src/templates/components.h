// The shared page components that feature pages compose: title bar, card, empty state, primary
// button, form group, CSRF field, form header with its unsaved-changes guard, dictation button.
// Callers pass texts already translated; every text is escaped, hrefs are written as passed.
#pragma once
#include <string_view>

#include "http/context.h"
#include "templates/html.h"

namespace html {

// A box that scrolls sideways on its own when what it holds (a wide table) is wider than the
// screen, so the page never does: a region named label that keyboard users can focus and scroll.
// The caller writes what it holds and closes it with "</div>".
void ScrollRegionStart(Html& h, std::string_view label);

// Sticky title bar; children (the page's actions) follow the heading in the same row.
void PageHeader(Html& h, std::string_view title, const Component& children = {});
// White box around a table or a form; the content brings its own padding.
void Card(Html& h, const Component& children);
// Inbox icon over a short message.
void EmptyState(Html& h, std::string_view message);
// The primary action link of a list page (navigates with GET).
void BtnPrimary(Html& h, std::string_view href, std::string_view label);
// A label bound to the child field with the same id, then the children.
void FormGroup(Html& h, std::string_view id, std::string_view label, const Component& children);
// An inline script with the response's nonce (the only inline script the policy lets run);
// body is trusted script text of ours, never user data.
void InlineScript(Html& h, const http::RequestContext& ctx, std::string_view body);
// The hidden _csrf field of every state-changing form.
void CSRFField(Html& h, const http::RequestContext& ctx);

// Title bar of a create/edit form: back link, extra actions, Save (submits the form formID
// from outside it). The page's form carries id=formID and data-form-guard.
void FormHeader(Html& h, const http::RequestContext& ctx, std::string_view title, std::string_view backHref,
                std::string_view backLabel, std::string_view formID, const Component& children = {});

// The hidden note under an address field shown when the server has no address data to suggest
// from: what the suggestions need and how to load them (id: the note's element id).
void AddressNoDataNote(Html& h, const http::RequestContext& ctx, std::string_view id);

// Microphone button that dictates into the field matched by targetSelector inside its form.
void DictateButton(Html& h, const http::RequestContext& ctx, std::string_view targetSelector);

}  // namespace html
