// Writes sample pages rendered by the page components, for the browser test: the application
// shell of a signed-in landlord (app.html) and a public page (base.html). The browser test
// serves them from the real server's address so that the real static files load with them.
#include <fstream>
#include <iostream>

#include "runtime/buildinfo.h"
#include "templates/components.h"
#include "templates/helpers.h"
#include "templates/layout.h"
#include "templates/properties/maps.h"

namespace {

// Each nested lambda takes a parameter h that hides the outer one, so markup goes to whichever
// writer the component passes in.
void appPage(html::Html& h, const http::RequestContext& ctx) {
  html::App(h, ctx, {.title = "Tenancies", .active = "tenancies", .flash = "flash.property_created"},
            [&](html::Html& h) {
              html::PageHeader(h, "Tenancies",
                               [&](html::Html& h) { html::BtnPrimary(h, "/app/tenancies/new", "Add tenancy"); });
              html::Card(h, [&](html::Html& h) {
                // Markup writes fragments as they stand, so this div stays open until the closing
                // tag after the form group; keep the two in pairs.
                h.Markup("<div class=\"p-4 space-y-3\">");
                html::FormGroup(h, "rent", "Weekly rent", [](html::Html& h) {
                  h.Markup(
                      "<input id=\"rent\" type=\"number\" class=\"w-full rounded-md border border-gray-300 p-2\">");
                });
                h.Markup("</div>");
              });
              h.Markup("<div class=\"mt-6\">");
              html::Card(h, [&](html::Html& h) {
                html::EmptyState(h, "No tenancies yet. Link a tenant to a property to get started.");
              });
              h.Markup("</div>");
            });
}

// FormHeader is given the same "tenant-form" id that the form element carries, so the two must be
// renamed together.
void formPage(html::Html& h, const http::RequestContext& ctx) {
  html::App(h, ctx, {.title = "Edit tenant", .active = "tenants"}, [&](html::Html& h) {
    html::FormHeader(h, ctx, "Edit tenant", "/__pages/app.html", "Back", "tenant-form");
    h.Markup("<form id=\"tenant-form\" method=\"POST\" action=\"/__pages/app.html\" data-form-guard>");
    // Must come between the form's opening and closing tags, since a browser submits only the
    // controls that belong to the form.
    html::CSRFField(h, ctx);
    html::FormGroup(h, "name", "Name", [](html::Html& h) {
      h.Markup("<input id=\"name\" name=\"name\" class=\"w-full rounded-md border border-gray-300 p-2\">");
    });
    h.Markup("</form>");
  });
}

void basePage(html::Html& h, const http::RequestContext& ctx) {
  html::Base(h, ctx, "Privacy", "How TallowBrook handles your data", [&](html::Html& h) {
    html::pubNav(h, ctx);
    h.Markup("<main class=\"max-w-3xl mx-auto p-6\"><h1 class=\"text-2xl font-bold\">Privacy</h1></main>");
  });
}

// A portfolio map in a view that starts hidden, built when a button shows it; one tile for every
// square (a data address) so that the page asks nothing of the network.
void mapPage(html::Html& h, const http::RequestContext& ctx) {
  html::Base(h, ctx, "Portfolio", "Portfolio map", [&](html::Html& h) {
    // The main element and the map-view div are left open here so that the map lands inside the
    // hidden view; the Markup after PortfolioMap closes both.
    h.Markup(
        "<main class=\"max-w-3xl mx-auto p-6\"><h1 class=\"text-2xl font-bold\">Portfolio</h1>"
        "<button type=\"button\" id=\"show-map\" class=\"mt-4 px-3 py-2 rounded bg-indigo-700 text-white\">Map</button>"
        "<div id=\"map-view\" class=\"hidden mt-4\">");
    // The three pins cover different inputs: a label with markup characters and double quotes, an
    // empty link, and a latitude of 0 beside an ordinary longitude.
    html::PortfolioMap(h, ctx,
                       {.TileURL = "data:image/gif;base64,R0lGODlhAQABAIAAAP///wAAACH5BAEAAAAALAAAAAABAAEAAAICRAEAOw==",
                        .Attribution = "Test tiles",
                        .Pins = {{-41.2865, 174.7762, "1 Cuba St <&> \"Te Aro\"", "/__pages/app.html"},
                                 {-41.2950, 174.7800, "No link", ""},
                                 {0, 174.7, "Nowhere", "/__pages/base.html"}}});
    h.Markup("</div></main>");
    // Written after the button and the view, because getElementById would find nothing if the
    // script ran before them. The click removes the hidden class first, since an element that is
    // not displayed has no size for a map to measure. If tbInitPortfolioMap is not defined, the
    // click still reveals the view.
    html::InlineScript(h, ctx,
                       "document.getElementById('show-map').addEventListener('click',function(){"
                       "document.getElementById('map-view').classList.remove('hidden');"
                       "if(window.tbInitPortfolioMap)window.tbInitPortfolioMap();});");
  });
}

}  // namespace

// Exits with 2 on a wrong argument count, 1 when a page cannot be written and 0 otherwise. OUTDIR
// must already exist, as opening a file creates no directory.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: render_pages OUTDIR\n";
    return 2;
  }
  html::SetSettings({.AppEnv = "self-hosted",
                     .AppVersion = std::string(buildinfo::kVersion),
                     .AppDomain = "tallowbrook",
                     .selfHostedMode = true,
                     .PublicSiteDomain = "tallowbrook.nz"});
  // One context serves all the pages. Its token is a fixed run of 64 letters, so it does not
  // change from run to run.
  http::RequestContext ctx;
  ctx.locale = "en";
  ctx.ownerDisplayName = "Harbour View Rentals";
  ctx.ownerAccountType = "landlord";
  ctx.csrfToken = std::string(64, 'a');
  ctx.selfHosted = true;
  // The names become file names under OUTDIR. The pages refer to app.html and base.html under
  // /__pages/, so renaming either here means changing those addresses too.
  const std::pair<const char*, void (*)(html::Html&, const http::RequestContext&)> pages[] = {{"app.html", appPage},
                                                                                              {"form.html", formPage},
                                                                                              {"base.html", basePage},
                                                                                              {"map.html", mapPage}};
  for (auto [name, fn] : pages) {
    // A new writer for each page; a shared one would carry the earlier pages into the later files.
    html::Html h;
    fn(h, ctx);
    std::ofstream f(std::string(argv[1]) + "/" + name, std::ios::binary);
    f << h.str();
    // A failed open leaves the stream in its failed state through the write, so this check catches
    // a missing directory too. The first failure ends the run and the remaining pages are not
    // written.
    if (!f) {
      std::cerr << "render_pages: cannot write " << name << "\n";
      return 1;
    }
  }
  return 0;
}
