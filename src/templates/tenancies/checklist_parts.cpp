// The shared parts of the move-in and move-out checklist pages.
#include "templates/tenancies/checklist_parts.h"

#include <string>

#include "templates/components.h"
#include "templates/helpers.h"

namespace html {
namespace {

// Recounts the steps on every change (skip box ticked, else a done field filled), redraws icons,
// bar and label, and posts the whole form 800 ms after the last change with X-Requested-With:
// fetch; the status line says saving, saved (hidden after 2 s) or save failed (kept).
constexpr std::string_view kScript = R"((function(){
var form=document.querySelector('form[data-checklist]');if(!form)return;
var p=form.getAttribute('data-checklist'),total=parseInt(form.getAttribute('data-total'),10)||1;
var nearest=form.getAttribute('data-round')==='nearest';
var label=document.getElementById(p+'-progress-label'),bar=document.getElementById(p+'-progress-bar');
var status=document.getElementById(p+'-save-status');
function t(n){return form.getAttribute('data-i18n-'+n)||'';}
function cards(){return form.querySelectorAll('[data-'+p+'-step]');}
function keyOf(card){return card.getAttribute('data-'+p+'-step');}
function skipped(card){var b=document.getElementById('skip_'+keyOf(card));return !!(b&&b.checked);}
function dated(card){var f=card.querySelectorAll('[data-done-field]');
for(var i=0;i<f.length;i++)if(f[i].value)return true;return false;}
function icons(){cards().forEach(function(card){var icon=card.querySelector('[data-'+p+'-icon]');if(!icon)return;
var s=skipped(card),d=!s&&dated(card);
icon.className='flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-sm '+
(s?'bg-green-50 text-green-700':d?'bg-green-100 text-green-800':'border-2 border-gray-300 bg-white text-transparent');
icon.textContent=(s||d)?'\u2713':'';});}
function refresh(){var done=0;cards().forEach(function(card){if(skipped(card)||dated(card))done++;});
var pct=nearest?Math.round(done*100/total):Math.floor(done*100/total);
if(bar)bar.style.width=pct+'%';if(label)label.textContent=done+'/'+total+' steps';icons();}
var timer=null,hideTimer=null;
function show(text,keep){if(!status)return;clearTimeout(hideTimer);status.textContent=text;status.classList.remove('hidden');
status.classList.toggle('text-red-700',text===t('save-failed'));status.classList.toggle('text-green-700',text!==t('save-failed'));
if(!keep)hideTimer=setTimeout(function(){status.classList.add('hidden');},2000);}
function save(){clearTimeout(timer);timer=setTimeout(function(){show(t('saving'),true);
var headers={'Content-Type':'application/x-www-form-urlencoded','X-Requested-With':'fetch'};
var m=document.cookie.match(/(?:^|;\s*)tb_csrf=([0-9a-f]+)(?:;|$)/);if(m)headers['X-CSRF-Token']=m[1];
fetch(form.getAttribute('action')||window.location.pathname,{method:'POST',credentials:'same-origin',headers:headers,
body:new URLSearchParams(new FormData(form)).toString()}).then(function(r){
if(r.status>=200&&r.status<300)show(t('saved'),false);else show(t('save-failed'),true);})
.catch(function(){show(t('save-failed'),true);});},800);}
form.querySelectorAll('[data-'+p+'-skip-toggle]').forEach(function(btn){btn.addEventListener('click',function(){
var key=btn.getAttribute('data-'+p+'-skip-toggle'),box=document.getElementById('skip_'+key);if(!box)return;
box.checked=!box.checked;var card=btn.closest('[data-'+p+'-step]'),now=box.checked;
if(card){card.classList.toggle('border-dashed',now);var title=card.querySelector('[data-step-title]');
if(title)title.classList.toggle('line-through',now);}
btn.textContent=now?t('undo-skip'):t('na');btn.title=now?t('undo-skip-title'):t('na-title');
btn.classList.toggle('text-amber-700',now);btn.classList.toggle('text-gray-600',!now);
refresh();save();});});
form.addEventListener('change',function(e){var el=e.target;
if(el&&/^(INPUT|SELECT|TEXTAREA)$/.test(el.tagName)){refresh();save();}});
})();)";

}  // namespace

// The state lives in a hidden checkbox; the button only shows it. The script flips the box on a
// click, and the form posts the skip field with value 1 while it is ticked and nothing when it is
// not.
void checklistSkipButton(Html& h, const http::RequestContext& ctx, std::string_view prefix, std::string_view key,
                         bool skipped) {
  // Used as id and name. Key "keys" gives skip_keys, which is how the script finds the box from
  // the card's key, so a key may occur once in a page.
  const std::string box = "skip_" + std::string(key);
  h.Markup("<input type=\"checkbox\" class=\"hidden\" value=\"1\" tabindex=\"-1\" aria-hidden=\"true\"")
      .Attr("id", box)
      .Attr("name", box)
      .Markup(skipped ? " checked>" : ">");
  // The prefix becomes part of the attribute name: "movein" gives data-movein-skip-toggle. It must
  // equal the form's data-checklist value, from which the script builds its selectors. The type
  // keeps a click from submitting the form.
  h.Markup("<button type=\"button\"").Attr(std::string("data-") + std::string(prefix) + "-skip-toggle", key);
  // Title, colour and label are the first drawing of a pair of states that the script swaps later.
  // It takes its texts from the form's data attributes, so a new translation key here has to be
  // changed in checklistFormAttrs as well.
  h.Attr("title", T(ctx, skipped ? "ll.form.undo_skip_title" : "ll.form.na_title"));
  h.Markup(skipped ? " class=\"shrink-0 text-xs font-medium text-amber-700 hover:underline\">"
                   : " class=\"shrink-0 text-xs font-medium text-gray-600 hover:text-gray-900\">");
  h.Text(T(ctx, skipped ? "ll.form.undo_skip" : "ll.form.not_applicable")).Markup("</button>");
}

// Colours, icon and title follow c.look, while the skip box follows c.skipped. The caller has to
// keep the two in step: a card with the Skipped look but an unticked box would be recounted as
// open or done at the next change.
void checklistStepCard(Html& h, const http::RequestContext& ctx, const StepCard& c, const Component& children) {
  const std::string p(c.prefix);
  // Of these classes the script toggles only border-dashed after a skip; the border and background
  // colours stay as drawn until the page is rendered again.
  std::string_view look = c.look == StepLook::Done      ? "border-green-300 bg-green-50"
                          : c.look == StepLook::Skipped ? "border-gray-300 bg-gray-50 border-dashed"
                                                        : "border-gray-200 bg-white";
  // The script finds the cards by this attribute and reads the key from its value, to reach the
  // matching skip box.
  h.Markup("<div").Attr("data-" + p + "-step", c.key).Markup(" class=\"rounded-xl border p-4 flex gap-3 ");
  h.Markup(look).Markup("\">");
  // The same three class sets are written in the script's icons function, which replaces the whole
  // class attribute. Edit both, or the icon changes its look at the first change.
  std::string_view icon = c.look == StepLook::Skipped ? "bg-green-50 text-green-700"
                          : c.look == StepLook::Done  ? "bg-green-100 text-green-800"
                                                      : "border-2 border-gray-300 bg-white text-transparent";
  h.Markup("<span aria-hidden=\"true\"").Attr("data-" + p + "-icon", c.key);
  h.Markup(" class=\"flex h-7 w-7 shrink-0 items-center justify-center rounded-full text-sm ")
      .Markup(icon)
      .Markup("\">");
  // An open step has no tick, just as the script empties the icon again when the date is cleared.
  h.Markup(c.look == StepLook::Open ? "" : "\u2713").Markup("</span><div class=\"flex-1 min-w-0 space-y-2\">");
  // The label points at the date field, so a click on the title goes to the date. The script finds
  // it by data-step-title to strike it through.
  h.Markup("<div class=\"flex flex-wrap items-center gap-3\"><label data-step-title").Attr("for", c.dateField);
  std::string_view titleLook = c.look == StepLook::Done      ? "text-green-800"
                               : c.look == StepLook::Skipped ? "text-gray-600 line-through"
                                                             : "text-gray-900";
  h.Markup(" class=\"flex-1 min-w-0 text-sm font-medium ").Markup(titleLook).Markup("\">").Text(c.title);
  // data-done-field makes the input count: a step is done as soon as one such field in its card
  // has a value.
  h.Markup("</label><input type=\"date\" data-done-field").Attr("id", c.dateField).Attr("name", c.dateField);
  if (!c.dateValue.empty()) h.Attr("value", c.dateValue);
  h.Markup(" class=\"rounded-lg border border-gray-300 px-2 py-1 text-sm\">");
  // Must stay inside the card, because the script walks up from the button to the nearest step
  // element to restyle it.
  checklistSkipButton(h, ctx, c.prefix, c.key, c.skipped);
  h.Markup("</div><p class=\"text-xs text-gray-600\">").Text(c.hint).Markup("</p>");
  // Drawn inside the card too, so a child input marked data-done-field also completes the step.
  h.Render(children);
  h.Markup("</div></div>");
}

// Draws the state at page load; afterwards the script rewrites the label and the bar width through
// the two ids built from the prefix. pct is taken as given, so it must be rounded the way the
// form's data-round says or the bar jumps at the first change: 1 of 8 is 12.5, which gives 13 with
// "nearest" and 12 otherwise.
void checklistProgressCard(Html& h, std::string_view prefix, std::string_view progressLabel, std::string_view stepsWord,
                           std::string_view allCompleteText, int done, int total, int pct) {
  const std::string p(prefix);
  h.Markup(
       "<div class=\"mb-6 rounded-xl border border-gray-200 bg-white p-4 lg:sticky lg:top-16 lg:z-10\"><div "
       "class=\"flex items-center justify-between text-sm\"><span class=\"font-medium text-gray-700\">")
      .Text(progressLabel)
      .Markup("</span><span class=\"text-gray-700\"")
      .Attr("id", p + "-progress-label")
      .Markup(">")
      .Text(std::to_string(done) + "/" + std::to_string(total) + " " + std::string(stepsWord))
      .Markup(
          "</span></div><div class=\"mt-2 h-2 w-full rounded-full bg-gray-200\"><div class=\"h-2 rounded-full "
          "bg-indigo-600\"")
      .Attr("id", p + "-progress-bar")
      .Attr("style", "width: " + std::to_string(pct) + "%")
      .Markup("></div></div>");
  // Compares the counts, not pct, so a percentage rounded up to 100 does not show the text early:
  // 199 of 200 rounds to 100. With no steps at all, 0 of 0 counts as complete.
  if (done == total)
    h.Markup("<p class=\"mt-2 text-sm font-medium text-green-700\">").Text(allCompleteText).Markup("</p>");
  h.Markup("</div>");
}

// Writes attributes only, so it has to be called while the form's opening tag is still open. The
// prefix must be the one given to the cards and the progress card.
void checklistFormAttrs(Html& h, const http::RequestContext& ctx, std::string_view prefix, int total,
                        std::string_view rounding) {
  // The script reads a total of 0 as 1 and so never divides by zero. "nearest" rounds to the
  // nearest percent and other values round down: 2 of 3 gives 67 or 66.
  h.Attr("data-checklist", prefix).Attr("data-total", std::to_string(total)).Attr("data-round", rounding);
  // The script is one constant for every language and gets its texts from here. It looks them up
  // as data-i18n- plus a name, and a missing or renamed attribute yields an empty text without an
  // error.
  h.Attr("data-i18n-saving", T(ctx, "ll.form.saving"))
      .Attr("data-i18n-saved", T(ctx, "ll.form.saved"))
      .Attr("data-i18n-save-failed", T(ctx, "ll.form.save_failed"))
      .Attr("data-i18n-undo-skip", T(ctx, "ll.form.undo_skip"))
      .Attr("data-i18n-na", T(ctx, "ll.form.not_applicable"))
      .Attr("data-i18n-undo-skip-title", T(ctx, "ll.form.undo_skip_title"))
      .Attr("data-i18n-na-title", T(ctx, "ll.form.na_title"));
}

// Call it after the form, the progress card and the status line are written: the script looks them
// up once, as it runs, and stops at once if there is no checklist form. It serves the first such
// form in the page.
void checklistScript(Html& h, const http::RequestContext& ctx) { InlineScript(h, ctx, kScript); }

}  // namespace html
