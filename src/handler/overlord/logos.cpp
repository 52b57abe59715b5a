// The console's logo gallery: the public property-manager profiles that carry a logo (the one
// kind of logo the system stores, uploaded by the manager who claimed the profile), newest upload
// first, and each logo read from the document store.
#include <string>
#include <vector>

#include "handler/helpers.h"
#include "handler/overlord/console.h"
#include "handler/stored_download.h"
#include "model/pm_profile.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/overlord/pages.h"

namespace handler {

void OverlordLogos(Handler& h, http::Request& req, http::Response& res) {
  const std::string after = req.Query("after");
  const std::optional<ConsoleCursor> cursor = after.empty() ? std::nullopt : parseConsoleCursor(after);
  html::LogoGalleryPage page;
  page.paged = cursor.has_value();
  // In the order of the gallery's partial index (upload time, newest first, then id), a page and
  // one row more to tell whether another page follows. An agent's profile is reached under its
  // office's slug.
  std::string sql =
      "SELECT p.id::text, COALESCE(p.name, ''), COALESCE(p.slug, ''), COALESCE(p.city_slug, ''), "
      "COALESCE(o.slug, ''), p.kind, (" +
      model::pmProfileVisible("p") +
      "), p.logo_uploaded_at "
      "FROM public_pm_profiles p LEFT JOIN public_pm_profiles o ON o.id = p.parent_id AND p.kind = 'agent' "
      "WHERE p.logo_s3_key IS NOT NULL";
  std::vector<store::Arg> args;
  if (cursor) {
    args.push_back(cursor->id);
    if (cursor->at) {
      args.push_back(*cursor->at);
      sql +=
          " AND (p.logo_uploaded_at IS NULL OR p.logo_uploaded_at < $2 OR (p.logo_uploaded_at = $2 AND p.id > "
          "$1::uuid))";
    } else {
      sql += " AND p.logo_uploaded_at IS NULL AND p.id > $1::uuid";
    }
  }
  sql += " ORDER BY p.logo_uploaded_at DESC NULLS LAST, p.id LIMIT " + std::to_string(kConsoleListPage + 1);
  try {
    auto rows = h.DB->QueryNoRLS(sql, args);
    while (rows.Next()) {
      html::OverlordLogo l;
      std::string citySlug, officeSlug, kind;
      bool visible = false;
      rows.Scan(l.ProfileID, l.Name, l.Slug, citySlug, officeSlug, kind, visible, l.UploadedAt);
      if (visible && !citySlug.empty() && !l.Slug.empty() && (kind != "agent" || !officeSlug.empty()))
        l.ProfileURL =
            "/property-managers/" + citySlug + "/" + (kind == "agent" ? officeSlug + "/" : std::string()) + l.Slug;
      page.logos.push_back(std::move(l));
    }
  } catch (const std::exception& e) {
    logging::Error("OverlordLogos: query", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  if (page.logos.size() > static_cast<size_t>(kConsoleListPage)) {
    page.logos.resize(kConsoleListPage);
    page.next = consoleCursorText(page.logos.back().UploadedAt, page.logos.back().ProfileID);
  }
  const auto shell = consoleShellFor(h, req, "Logos");
  render(res, req, [&](html::Html& p) { html::OverlordLogosPage(p, req.ctx, shell, page); });
}

void OverlordLogoImage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = req.Param("id");
  if (!html::isConsoleUUID(id)) return res.Error("404 page not found", 404);
  std::string key;
  try {
    if (!h.DB->QueryRowNoRLS(
                 "SELECT logo_s3_key FROM public_pm_profiles WHERE id = $1::uuid AND logo_s3_key IS NOT NULL",
                 {store::NormalizeID(id)})
             .TryScan(key))
      return res.Error("404 page not found", 404);
  } catch (const std::exception& e) {
    logging::Error("OverlordLogoImage: query", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  sendStoredPhoto(h.DocumentStore, key, res, "OverlordLogoImage");
}

}  // namespace handler
