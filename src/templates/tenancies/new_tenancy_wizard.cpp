// The new-tenancy wizard's step pages.
#include "templates/tenancies/new_tenancy_wizard.h"

#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"
#include "templates/wizard_shell.h"

namespace html {
namespace {

// Draws the three pages of the new-tenancy wizard: choose or add a property, choose or add a
// tenant, then enter the terms. Each page runs inside the same shell and starts with the error
// box. The first two offer a pick form and an add form that post to the same address and differ by
// the hidden mode field. The choices travel from page to page as ids in hidden fields, so the last
// form posts the property, the tenant and the terms together.
constexpr std::string_view kCard = "bg-white border border-gray-200 rounded-xl p-6";
constexpr std::string_view kLabel = "block text-sm font-medium text-gray-700 mb-1";
// Used for selects as well as text inputs, so both kinds of field look alike.
constexpr std::string_view kNewTenancyWizardInput =
    "w-full rounded-lg border border-gray-300 px-3 py-2 text-sm focus:border-indigo-500 focus:ring-indigo-500";
// The style of the Next and Add buttons. The last page's finish button has its own green style and
// does not follow changes made here.
constexpr std::string_view kBtn =
    "inline-flex items-center justify-center px-4 py-2 rounded-lg bg-indigo-600 text-white text-sm font-medium "
    "hover:bg-indigo-700";
constexpr std::string_view kHint = "mt-1 text-xs text-gray-600";

// Street-address completion from /app/api/address-suggest: 3+ characters, 300 ms after the last
// keystroke; arrow keys and Enter pick a row; a failed request simply leaves the list closed. An
// answer saying there is no address data shows the note instead and stops the look-ups.
constexpr std::string_view kAddressScript = R"((function(){
var input=document.getElementById('wiz_address_line1'),list=document.getElementById('wiz-address-suggestions');
if(!input||!list)return;
var timer=null,active=-1,items=[],off=false;
function set(id,v){var el=document.getElementById(id);if(el)el.value=v==null?'':String(v);}
function close(){list.innerHTML='';list.classList.add('hidden');active=-1;items=[];}
function highlight(){for(var i=0;i<list.children.length;i++){list.children[i].classList.toggle('bg-indigo-50',i===active);
list.children[i].setAttribute('aria-selected',i===active?'true':'false');}}
function pick(s){input.value=s.address_line1||'';set('wiz_suburb',s.suburb);set('wiz_city',s.city);
set('wiz_postcode',s.postcode);set('wiz_linz_address_id',s.address_id);close();}
function show(arr){if(!Array.isArray(arr)||arr.length===0){close();return;}
items=arr;active=-1;list.innerHTML='';
arr.forEach(function(s,i){var li=document.createElement('li');li.setAttribute('role','option');
li.className='px-3 py-2 text-sm text-gray-900 cursor-pointer hover:bg-gray-100';li.textContent=s.full_address||'';
li.addEventListener('mousedown',function(e){e.preventDefault();pick(items[i]);});list.appendChild(li);});
list.classList.remove('hidden');}
input.addEventListener('input',function(){clearTimeout(timer);var q=input.value.trim();
if(q.length<3){close();return;}
if(off)return;
timer=setTimeout(function(){fetch('/app/api/address-suggest?q='+encodeURIComponent(q),{credentials:'same-origin'})
.then(function(r){if(!r.ok)throw new Error('status '+r.status);
if(r.headers.get('X-Address-Data')==='none'){off=true;var n=document.getElementById('wiz-address-nodata');
if(n)n.classList.remove('hidden');return [];}return r.json();}).then(show).catch(close);},300);});
input.addEventListener('keydown',function(e){if(list.classList.contains('hidden')||items.length===0)return;
if(e.key==='ArrowDown'){e.preventDefault();active=Math.min(active+1,items.length-1);highlight();}
else if(e.key==='ArrowUp'){e.preventDefault();active=active<=0?0:active-1;highlight();}
else if(e.key==='Escape'){close();}
else if(e.key==='Enter'&&active>=0){e.preventDefault();pick(items[active]);}});
document.addEventListener('click',function(e){if(e.target!==input&&!list.contains(e.target))close();});
})();)";

// The order must follow the step numbers 1 to 3 that the pages pass to shell. The labels are
// looked up for each request because the translation depends on ctx.
std::vector<std::string> stepLabels(const http::RequestContext& ctx) {
  return {T(ctx, "newtenancy.step1_label"), T(ctx, "newtenancy.step2_label"), T(ctx, "newtenancy.step3_label")};
}

// Keeps the title, labels and the shell's tenancies path the same on all three pages, so a page
// supplies only its step number and body.
void shell(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d, int step, const Component& body) {
  WizardShell(h, ctx, T(ctx, "newtenancy.title"), step, d.TotalSteps, stepLabels(ctx), "/app/tenancies", body);
}

// Draws nothing for an empty message, which lets the pages call it without a test of their own.
// The message is written as text, so markup in it would not take effect.
void errorBox(Html& h, const NewTenancyWizardData& d) {
  if (d.ErrMsg.empty()) return;
  h.Markup("<div role=\"alert\" class=\"mb-6 rounded-lg border border-red-200 bg-red-50 p-3 text-sm text-red-800\">")
      .Text(d.ErrMsg)
      .Markup("</div>");
}

// Takes translation keys, not finished texts; the lookup happens here.
void heading(Html& h, const http::RequestContext& ctx, std::string_view titleKey, std::string_view introKey) {
  h.Markup("<h2 class=\"text-xl font-semibold text-gray-900\">").Text(T(ctx, titleKey));
  h.Markup("</h2><p class=\"mt-1 mb-6 text-sm text-gray-600\">").Text(T(ctx, introKey)).Markup("</p>");
}

// Belongs after a pick form, to part it from the add form below. The pages call it only when they
// have drawn one, since "or" makes no sense above a lone form. It is decoration and hidden from
// screen readers.
void orDivider(Html& h, const http::RequestContext& ctx) {
  h.Markup(
       "<div class=\"my-6 flex items-center gap-3\" aria-hidden=\"true\"><div class=\"h-px flex-1 bg-gray-200\">"
       "</div><span class=\"text-xs uppercase tracking-widest text-gray-600\">")
      .Text(T(ctx, "newtenancy.or"))
      .Markup("</span><div class=\"h-px flex-1 bg-gray-200\"></div></div>");
}

// The label is tied to the input through id, while name is what the form posts; the two differ
// where the address script needs its own ids. The extra text goes out as raw markup, so pass only
// fixed attributes, never a user's input.
void textField(Html& h, std::string_view id, std::string_view name, std::string_view type, std::string_view label,
               std::string_view placeholder, std::string_view value, bool required, std::string_view extra = "") {
  h.Markup("<div><label").Attr("for", id).Markup(" class=\"").Markup(kLabel).Markup("\">").Text(label);
  h.Markup("</label><input").Attr("type", type).Attr("id", id).Attr("name", name);
  // An empty placeholder or value leaves the attribute out altogether.
  if (!placeholder.empty()) h.Attr("placeholder", placeholder);
  if (!value.empty()) h.Attr("value", value);
  // Both pieces follow straight after the previous attribute, so each needs its leading space. An
  // extra without one would run into the text before it.
  h.Markup(required ? " required" : "")
      .Markup(extra)
      .Markup(" class=\"")
      .Markup(kNewTenancyWizardInput)
      .Markup("\"></div>");
}

// The pick form of an owner with many properties or tenants: the type-ahead search and Next.
void searchPickForm(Html& h, const http::RequestContext& ctx, std::string_view action, std::string_view propertyID,
                    const SearchPickerSpec& spec, const PickerTextKeys& keys,
                    const std::optional<PickerChoice>& chosen) {
  h.Markup("<form method=\"post\"").Attr("action", action).Markup(" class=\"").Markup(kCard).Markup("\">");
  CSRFField(h, ctx);
  // The add form posts to the same address with mode "add"; this field is what tells the two
  // apart.
  h.Markup("<input type=\"hidden\" name=\"mode\" value=\"pick\">");
  // Step 2 passes the property chosen earlier. Step 1 passes nothing, because there the picker's
  // own field is already called property_id and a hidden one would send that name twice.
  if (!propertyID.empty())
    h.Markup("<input type=\"hidden\" name=\"property_id\"").Attr("value", propertyID).Markup(">");
  SingleSearchPicker(h, ctx, spec, keys, chosen);
  h.Markup("<div class=\"mt-3\"><button type=\"submit\" class=\"")
      .Markup(kBtn)
      .Markup("\">")
      .Text(T(ctx, "wizard.next"));
  h.Markup("</button></div></form>");
  // Written here rather than by the pages, so a page that draws a plain select does not carry the
  // script.
  SearchPickerScript(h);
}

// A plain link, not a button, so going back does not submit the form and anything typed on the
// page is not sent.
void backLink(Html& h, const http::RequestContext& ctx, std::string_view href) {
  h.Markup("<a").Attr("href", href).Markup(" class=\"text-sm text-gray-600 hover:text-gray-900\">");
  h.Text(T(ctx, "wizard.back_step")).Markup("</a>");
}

}  // namespace

void NewTenancyWizardStep1(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d) {
  shell(h, ctx, d, 1, [&](Html& h) {
    errorBox(h, d);
    heading(h, ctx, "newtenancy.step1_heading", "newtenancy.step1_intro");
    // Search mode is tested first, then a list that has entries. An owner with no properties gets
    // neither form nor divider, only the add form below.
    if (d.PropertySearch) {
      searchPickForm(h, ctx, "/new-tenancy/property", {},
                     {.inputID = "property-search",
                      .field = "property_id",
                      .searchURL = "/app/properties/search",
                      .label = T(ctx, "newtenancy.pick_existing")},
                     kPropertyPickerTexts, d.ChosenProperty);
      orDivider(h, ctx);
    } else if (!d.Properties.empty()) {
      h.Markup("<form method=\"post\" action=\"/new-tenancy/property\" class=\"").Markup(kCard).Markup("\">");
      CSRFField(h, ctx);
      h.Markup("<input type=\"hidden\" name=\"mode\" value=\"pick\"><label for=\"property_pick\" class=\"")
          .Markup(kLabel)
          .Markup("\">")
          .Text(T(ctx, "newtenancy.pick_existing"))
          .Markup(
              "</label><div class=\"flex gap-3\"><select id=\"property_pick\" name=\"property_id\" required class=\"")
          .Markup(kNewTenancyWizardInput)
          .Markup("\"><option value=\"\">")
          .Text(T(ctx, "newtenancy.pick_placeholder"))
          .Markup("</option>");
      // The placeholder option above has an empty value and the select is required, so the browser
      // refuses to submit until a property is chosen. If no ID equals SelectedPropertyID, that
      // placeholder stays selected.
      for (const auto& p : d.Properties) {
        h.Markup("<option").Attr("value", p.ID).Markup(p.ID == d.SelectedPropertyID ? " selected>" : ">");
        h.Text(p.AddressLine1 + ", " + p.City).Markup("</option>");
      }
      h.Markup("</select><button type=\"submit\" class=\"").Markup(kBtn).Markup("\">").Text(T(ctx, "wizard.next"));
      h.Markup("</button></div></form>");
      orDivider(h, ctx);
    }
    // Drawn in every case, whether or not there was something to pick from.
    h.Markup("<form method=\"post\" action=\"/new-tenancy/property\" class=\"").Markup(kCard).Markup("\">");
    CSRFField(h, ctx);
    // The two hidden address fields start empty and are filled by the address script through their
    // ids when a suggestion is picked. If none is ever picked they are posted empty. Renaming an
    // id here means renaming it in the script too.
    h.Markup(
         "<input type=\"hidden\" name=\"mode\" value=\"add\"><input type=\"hidden\" id=\"wiz_linz_address_id\" "
         "name=\"linz_address_id\" value=\"\"><input type=\"hidden\" id=\"wiz_suburb\" name=\"suburb\" value=\"\">"
         "<h3 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "newtenancy.add_new_property"))
        .Markup("</h3><p class=\"mt-1 mb-4 text-sm text-gray-600\">")
        .Text(T(ctx, "newtenancy.add_new_property_hint"))
        .Markup("</p><div class=\"space-y-4\"><div class=\"relative\"><label for=\"wiz_address_line1\" class=\"")
        .Markup(kLabel)
        .Markup("\">")
        .Text(T(ctx, "newtenancy.label_address"))
        .Markup(
            "</label><input type=\"text\" id=\"wiz_address_line1\" name=\"address_line1\" required "
            "autocomplete=\"off\"")
        .Attr("placeholder", T(ctx, "newtenancy.placeholder_address"))
        .Markup(" class=\"")
        .Markup(kNewTenancyWizardInput)
        .Markup("\"><ul id=\"wiz-address-suggestions\" role=\"listbox\"")
        .Attr("aria-label", T(ctx, "newtenancy.label_address"))
        .Markup(
            " class=\"hidden absolute z-20 mt-1 w-full max-h-60 overflow-y-auto rounded-lg border border-gray-200 "
            "bg-white shadow-lg\"></ul>");
    // The id must match the one the script looks up when the server answers that it has no address
    // data; the script then reveals the note by removing its hidden class.
    AddressNoDataNote(h, ctx, "wiz-address-nodata");
    h.Markup("</div><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    // The ids with the wiz_ prefix are the script's handles for filling in city and postcode,
    // while the form posts the plain names. Only the city is required.
    textField(h, "wiz_city", "city", "text", T(ctx, "newtenancy.label_city"), T(ctx, "newtenancy.placeholder_city"), "",
              true);
    textField(h, "wiz_postcode", "postcode", "text", T(ctx, "newtenancy.label_postcode"),
              T(ctx, "newtenancy.placeholder_postcode"), "", false);
    h.Markup("</div><div><button type=\"submit\" class=\"").Markup(kBtn).Markup("\">");
    h.Text(T(ctx, "newtenancy.add_and_continue")).Markup("</button></div></div></form>");
    // Must come after the form: the script looks up the address input and the suggestion list as
    // soon as it runs, and gives up if either is missing.
    InlineScript(h, ctx, kAddressScript);
  });
}

// Tells the user that the chosen property already has a tenancy on record. It only informs: the
// forms of step 2 are drawn below it in both cases.
void existingTenancyBanner(Html& h, const http::RequestContext& ctx, const ExistingTenancyInfo& e) {
  if (e.IsActive) {
    // A current tenancy is announced as an alert, naming the tenant and start date, with a link to
    // that tenancy's move-out checklist so it can be ended first.
    h.Markup(
         "<div role=\"alert\" class=\"mb-6 flex gap-3 rounded-lg border border-amber-300 bg-amber-50 p-4 "
         "text-sm text-amber-900\"><svg aria-hidden=\"true\" class=\"h-5 w-5 shrink-0 text-amber-600\" "
         "viewBox=\"0 0 20 20\" fill=\"currentColor\"><path fill-rule=\"evenodd\" d=\"M8.485 2.495c.673-1.167 "
         "2.357-1.167 3.03 0l6.28 10.875c.673 1.167-.17 2.625-1.516 2.625H3.72c-1.347 0-2.189-1.458-1.515-2.625"
         "L8.485 2.495zM10 6a.75.75 0 01.75.75v3.5a.75.75 0 01-1.5 0v-3.5A.75.75 0 0110 6zm0 9a1 1 0 100-2 1 1 0 "
         "000 2z\" clip-rule=\"evenodd\"/></svg><div><p class=\"font-semibold\">")
        .Text(T(ctx, "newtenancy.existing_active_title"))
        .Markup("</p><p class=\"mt-1\">")
        .Text(Tf(ctx, "newtenancy.existing_active_body", e.TenantName, fmtDate(e.StartDate)))
        .Markup("</p><p class=\"mt-2\"><a")
        .Attr("href", "/app/tenancies/" + e.TenancyID + "/end-of-tenancy")
        .Markup(" class=\"font-medium underline\">")
        .Text(T(ctx, "newtenancy.existing_end_first"))
        .Markup(" <span aria-hidden=\"true\">\u2192</span></a> <span class=\"text-xs\">")
        .Text(T(ctx, "newtenancy.existing_or_continue"))
        .Markup("</span></p></div></div>");
    // Leaves here so that the notice for a past tenancy is not drawn as well.
    return;
  }
  // A past tenancy is less pressing, so it uses the status role, which screen readers announce
  // without interrupting. It reads EndDate, where the active case reads StartDate.
  h.Markup(
       "<div role=\"status\" class=\"mb-6 flex gap-3 rounded-lg border border-blue-200 bg-blue-50 p-4 text-sm "
       "text-blue-900\"><svg aria-hidden=\"true\" class=\"h-5 w-5 shrink-0 text-blue-600\" viewBox=\"0 0 20 20\" "
       "fill=\"currentColor\"><path fill-rule=\"evenodd\" d=\"M18 10a8 8 0 11-16 0 8 8 0 0116 0zm-7-4a1 1 0 11-2 0 "
       "1 1 0 012 0zM9 9a.75.75 0 000 1.5h.253a.25.25 0 01.244.304l-.459 2.066A1.75 1.75 0 0010.747 15H11a.75.75 0 "
       "000-1.5h-.253a.25.25 0 01-.244-.304l.459-2.066A1.75 1.75 0 009.253 9H9z\" clip-rule=\"evenodd\"/></svg><div>"
       "<p class=\"font-semibold\">")
      .Text(T(ctx, "newtenancy.existing_past_title"))
      .Markup("</p><p class=\"mt-1\">")
      .Text(Tf(ctx, "newtenancy.existing_past_body", e.TenantName, fmtDate(e.EndDate)))
      .Markup("</p></div></div>");
}

// The forms on this page pass on d.PropertyID from step 1. Without it the next step would not know
// which property the tenant is for.
void NewTenancyWizardStep2(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d) {
  shell(h, ctx, d, 2, [&](Html& h) {
    errorBox(h, d);
    // The banner is drawn only when the optional holds a value, which makes the dereference valid.
    if (d.ExistingTenancy) existingTenancyBanner(h, ctx, *d.ExistingTenancy);
    heading(h, ctx, "newtenancy.step2_heading", "newtenancy.step2_intro");
    // Follows the same order as the property step: search, else a select if there are tenants,
    // else just the add form.
    if (d.TenantSearch) {
      searchPickForm(h, ctx, "/new-tenancy/tenant", d.PropertyID,
                     {.inputID = "tenant-search",
                      .field = "tenant_id",
                      .searchURL = "/app/tenants/search",
                      .label = T(ctx, "newtenancy.pick_existing_tenant")},
                     {"ll.tenancies.primary_tenant_search_hint", "ll.tenancies.co_tenant_matches",
                      "ll.tenancies.primary_tenant_chosen", "ll.tenancies.co_tenant_none_found"},
                     d.ChosenTenant);
      orDivider(h, ctx);
    } else if (!d.Tenants.empty()) {
      h.Markup("<form method=\"post\" action=\"/new-tenancy/tenant\" class=\"").Markup(kCard).Markup("\">");
      CSRFField(h, ctx);
      // Two hidden fields go with the chosen tenant: the mode, and the property from step 1.
      h.Markup("<input type=\"hidden\" name=\"mode\" value=\"pick\"><input type=\"hidden\" name=\"property_id\"")
          .Attr("value", d.PropertyID)
          .Markup("><label for=\"tenant_pick\" class=\"")
          .Markup(kLabel)
          .Markup("\">")
          .Text(T(ctx, "newtenancy.pick_existing_tenant"))
          .Markup("</label><div class=\"flex gap-3\"><select id=\"tenant_pick\" name=\"tenant_id\" required class=\"")
          .Markup(kNewTenancyWizardInput)
          .Markup("\"><option value=\"\">")
          .Text(T(ctx, "newtenancy.pick_tenant_placeholder"))
          .Markup("</option>");
      // As with properties, the empty placeholder stays selected unless an ID equals
      // SelectedTenantID, and the required select then stops the form in the browser.
      for (const auto& t : d.Tenants) {
        h.Markup("<option").Attr("value", t.ID).Markup(t.ID == d.SelectedTenantID ? " selected>" : ">");
        h.Text(t.FullName).Markup("</option>");
      }
      h.Markup("</select><button type=\"submit\" class=\"").Markup(kBtn).Markup("\">").Text(T(ctx, "wizard.next"));
      h.Markup("</button></div></form>");
      orDivider(h, ctx);
    }
    h.Markup("<form method=\"post\" action=\"/new-tenancy/tenant\" class=\"").Markup(kCard).Markup("\">");
    CSRFField(h, ctx);
    h.Markup("<input type=\"hidden\" name=\"mode\" value=\"add\"><input type=\"hidden\" name=\"property_id\"")
        .Attr("value", d.PropertyID)
        .Markup("><h3 class=\"text-base font-semibold text-gray-900\">")
        .Text(T(ctx, "newtenancy.add_new_tenant"))
        .Markup("</h3><p class=\"mt-1 mb-4 text-sm text-gray-600\">")
        .Text(T(ctx, "newtenancy.add_new_tenant_hint"))
        .Markup("</p><div class=\"space-y-4\">");
    // The name is the only required field for a new tenant; email and phone may be left blank.
    textField(h, "full_name", "full_name", "text", T(ctx, "newtenancy.label_tenant_name"),
              T(ctx, "newtenancy.placeholder_tenant_name"), "", true);
    h.Markup("<div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    // The email type makes the browser check the format of a filled-in address. The tel type below
    // checks nothing and mainly brings up a phone keypad on mobile devices.
    textField(h, "email", "email", "email", T(ctx, "newtenancy.label_tenant_email"), "jane@example.com", "", false);
    textField(h, "phone", "phone", "tel", T(ctx, "newtenancy.label_tenant_phone"), "021 234 5678", "", false);
    h.Markup("</div><p class=\"").Markup(kHint).Markup("\">").Text(T(ctx, "newtenancy.tenant_contact_hint"));
    h.Markup("</p><div><button type=\"submit\" class=\"").Markup(kBtn).Markup("\">");
    h.Text(T(ctx, "newtenancy.add_and_continue")).Markup("</button></div></div></form>");
    h.Markup("<p class=\"mt-6 text-center\">");
    // Returns to the start of the wizard without a property id, so the earlier choice is not part
    // of the link.
    backLink(h, ctx, "/new-tenancy");
    h.Markup("</p>");
  });
}

// Collects the terms and posts them to the commit address. Values already in d are filled back in,
// so a page drawn again with an error message can keep what was entered.
void NewTenancyWizardStep3(Html& h, const http::RequestContext& ctx, const NewTenancyWizardData& d) {
  shell(h, ctx, d, 3, [&](Html& h) {
    errorBox(h, d);
    heading(h, ctx, "newtenancy.step3_heading", "newtenancy.step3_intro");
    h.Markup("<form method=\"post\" action=\"/new-tenancy/commit\" class=\"").Markup(kCard).Markup(" space-y-5\">");
    CSRFField(h, ctx);
    // The ids settled in steps 1 and 2 are repeated here because the commit form has to name both.
    h.Markup("<input type=\"hidden\" name=\"property_id\"").Attr("value", d.PropertyID).Markup(">");
    h.Markup("<input type=\"hidden\" name=\"tenant_id\"").Attr("value", d.TenantID).Markup(">");
    // Anything other than "fixed", including an empty type on a first visit, counts as periodic.
    const bool fixed = d.TenancyType == "fixed";
    h.Markup("<fieldset><legend class=\"").Markup(kLabel).Markup("\">").Text(T(ctx, "newtenancy.label_tenancy_type"));
    h.Markup("</legend><div class=\"grid grid-cols-2 gap-3\">");
    // Draws one radio as a clickable card. The highlight comes from the has-[:checked] classes, so
    // it follows the selection without a script.
    auto typeCard = [&](std::string_view value, std::string_view titleKey, std::string_view descKey, bool on) {
      h.Markup(
           "<label class=\"flex cursor-pointer gap-3 rounded-lg border border-gray-300 p-3 hover:border-indigo-400 "
           "has-[:checked]:border-indigo-500 has-[:checked]:bg-indigo-50\"><input type=\"radio\" "
           "name=\"tenancy_type\"")
          .Attr("value", value)
          .Markup(on ? " checked" : "")
          .Markup(" class=\"mt-1\"><span><span class=\"block text-sm font-medium text-gray-900\">")
          .Text(T(ctx, titleKey))
          .Markup("</span><span class=\"block text-xs text-gray-600\">")
          .Text(T(ctx, descKey))
          .Markup("</span></span></label>");
    };
    // The two calls get opposite flags, so exactly one radio is checked when the page loads and a
    // type is preselected.
    typeCard("periodic", "newtenancy.type_periodic", "newtenancy.type_periodic_desc", !fixed);
    typeCard("fixed", "newtenancy.type_fixed", "newtenancy.type_fixed_desc", fixed);
    h.Markup("</div></fieldset><div class=\"grid grid-cols-1 sm:grid-cols-2 gap-4\">");
    // A date input accepts its value only as YYYY-MM-DD; with another form the browser would show
    // the field empty.
    textField(h, "start_date", "start_date", "date", T(ctx, "newtenancy.label_start_date"), "", d.StartDate, true);
    h.Markup("<div>");
    // Not required, since a periodic tenancy has no set end. The extra attribute links the input
    // to the hint paragraph below by its id, and the surrounding div keeps both in one grid cell.
    textField(h, "end_date", "end_date", "date", T(ctx, "newtenancy.label_end_date"), "", d.EndDate, false,
              " aria-describedby=\"end_date_hint\"");
    h.Markup("<p id=\"end_date_hint\" class=\"").Markup(kHint).Markup("\">").Text(T(ctx, "newtenancy.end_date_hint"));
    h.Markup("</p></div></div><div class=\"grid grid-cols-1 sm:grid-cols-3 gap-4\">");
    // The step of 0.01 allows cents. With the default step of 1 the browser would reject an amount
    // such as 650.50.
    textField(h, "weekly_rent", "weekly_rent", "number", T(ctx, "newtenancy.label_weekly_rent"), "650.00", d.WeeklyRent,
              true, " min=\"0\" step=\"0.01\"");
    h.Markup("<div><label for=\"payment_frequency\" class=\"").Markup(kLabel).Markup("\">");
    h.Text(T(ctx, "newtenancy.label_payment_freq"))
        .Markup(
            "</label><select id=\"payment_frequency\" "
            "name=\"payment_frequency\" class=\"")
        .Markup(kNewTenancyWizardInput)
        .Markup("\">");
    // Only the two other known values are taken over; an empty or unknown one falls back to
    // "weekly", so one option always matches. Both branches are views, and the one into
    // d.PaymentFrequency stays valid while d does.
    const std::string_view freq = d.PaymentFrequency == "fortnightly" || d.PaymentFrequency == "monthly"
                                      ? std::string_view(d.PaymentFrequency)
                                      : std::string_view("weekly");
    // The first entry spells out the pair type so that the braced entries after it can take the
    // same one.
    for (auto [value, key] : {std::pair<std::string_view, std::string_view>{"weekly", "newtenancy.freq_weekly"},
                              {"fortnightly", "newtenancy.freq_fortnightly"},
                              {"monthly", "newtenancy.freq_monthly"}}) {
      h.Markup("<option").Attr("value", value).Markup(value == freq ? " selected>" : ">").Text(T(ctx, key));
      h.Markup("</option>");
    }
    h.Markup("</select></div><div>");
    // The bond may be left empty. It takes cents like the rent, and its description points to the
    // bond_hint paragraph that follows.
    textField(h, "bond_amount", "bond_amount", "number", T(ctx, "newtenancy.label_bond"), "2600.00", d.BondAmount,
              false, " min=\"0\" step=\"0.01\" aria-describedby=\"bond_hint\"");
    h.Markup("<p id=\"bond_hint\" class=\"").Markup(kHint).Markup("\">").Text(T(ctx, "newtenancy.bond_hint"));
    h.Markup("</p></div></div><div class=\"flex items-center justify-between border-t border-gray-200 pt-4\">");
    // Carries the property along, so step 2 can be drawn again for the same one. The chosen tenant
    // is not part of the link.
    backLink(h, ctx, "/new-tenancy?step=2&property_id=" + d.PropertyID);
    h.Markup(
         "<button type=\"submit\" class=\"inline-flex items-center px-5 py-2 rounded-lg bg-green-700 text-white "
         "text-sm font-medium hover:bg-green-800\">")
        .Text(T(ctx, "newtenancy.finish_cta"))
        .Markup("</button></div></form>");
  });
}

}  // namespace html
