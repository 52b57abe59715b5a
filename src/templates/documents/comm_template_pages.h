// The letter pages: the fill page (field form, live preview, print, copy and send actions) and the
// stand-alone print view. The page scripts live in /static/letters.js.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/documents/comm_templates.h"
#include "templates/html.h"
#include "templates/law_choice.h"
#include "templates/official_record.h"

namespace html {

// What the fill page needs beyond the letter's fill data.
struct CommTemplatePage {
  CommTemplateFillData Data;
  std::string MinDate;                         // the earliest inspection date (today + 2 in the property's zone)
  Signing SignState = Signing::NotConfigured;  // whether the e-mailed PDF can be signed
};

// One of the owner's own letters as the library lists it.
struct CustomTemplate {
  std::string ID, Title, Subject, Body;
};

// GET /app/templates: the built-in letters (Common) whose law applies in the jurisdiction shown,
// worded for it, with a chooser between the jurisdictions the account holds; and the owner's own
// letters (Custom).
void CommTemplatesPage(Html& h, const http::RequestContext& ctx, const LawChoice& law,
                       const std::vector<CustomTemplate>& custom);

// The add and edit form of a custom letter; edit mode when the record has an id.
void CustomTemplateFormPage(Html& h, const http::RequestContext& ctx, const CustomTemplate& t,
                            std::string_view message);

// The print view when the fill data holds a filled body, else the fill page.
void CommTemplateFillPage(Html& h, const http::RequestContext& ctx, const CommTemplatePage& p);

}  // namespace html
