// The claimed public profile's editor and its logo. The profile is found by the account's claim
// (claimed_owner_id) and every write names the account; a form that names another profile
// answers 404 and changes nothing.
#include "handler/pm/profile_edit.h"

#include <cctype>
#include <chrono>
#include <optional>

#include "documents/images.h"
#include "documents/photos.h"
#include "documents/upload.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "model/pm_profile.h"
#include "runtime/log.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/pm/profile_edit.h"

namespace handler {
namespace {

// Lets an account edit the public profile it claimed: the introduction, the suburbs and the logo.
// Each handler first looks the profile up by owner, then checks that a submitted form names that
// same profile, and only then writes, with both ids in the WHERE clause. The introduction is
// stored as HTML and turned back into plain text for the form, so the two converters must stay
// inverse for the tags they share. Logo bytes go to the document store and their key to the
// profile row, and the page shows a logo only while that key is set.
struct ClaimedProfile {
  std::string id, name, slug, citySlug, introHTML, logoKey;
  model::PMSuburbs suburbs;
  std::int64_t viewCount = 0;
};

// Gives the earliest claim, with ties settled by id, so an account with several claims gets the
// same profile on each request. Opted-out profiles don't count. A failed query is logged and looks
// the same to callers as having no claim.
std::optional<ClaimedProfile> claimedProfile(Handler& h, const std::string& owner) {
  ClaimedProfile p;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT id::text, COALESCE(name, ''), COALESCE(slug, ''), COALESCE(city_slug, ''), "
                             "COALESCE(intro_html, ''), COALESCE(logo_s3_key, ''), suburbs, view_count FROM "
                             "public_pm_profiles WHERE claimed_owner_id = $1::uuid AND opted_out_at IS NULL "
                             "ORDER BY claimed_at, id LIMIT 1",
                             {owner})
             .TryScan(p.id, p.name, p.slug, p.citySlug, p.introHTML, p.logoKey, p.suburbs, p.viewCount))
      return std::nullopt;
  } catch (const std::exception& e) {
    logging::Warn("pm profile editor: lookup", {{"owner", owner}, {"err", e.what()}});
    return std::nullopt;
  }
  return p;
}

// The profile named by the form, when it is the account's; false after answering 404.
bool formNamesOwnProfile(const http::Request& req, http::Response& res, const ClaimedProfile& p) {
  const std::string named = store::NormalizeID(req.FormValue("profile"));
  // A form without a profile field passes, since the profile was already found by owner. Callers
  // must return at once on false because the 404 has been written.
  if (!named.empty() && named != p.id) {
    res.Error(kNotFound, 404);
    return false;
  }
  return true;
}

// The key depends on the profile id alone, so a new upload is put under the same key as the one
// before.
std::string logoKey(const std::string& id) { return "pm-profile-logos/" + id + ".jpg"; }

// The 303 makes the browser follow with a GET, so reloading the editor doesn't post the form
// again. The flash is put into the query unescaped, so it must already be fit for a URL.
void backToEditor(http::Response& res, std::string_view flash) {
  res.Redirect(flash.empty() ? "/app/pm/profile" : "/app/pm/profile?flash=" + std::string(flash), 303);
}

// Whole UTF-8 characters, at most n of them.
std::string firstChars(std::string_view s, size_t n) {
  size_t i = 0, count = 0;
  while (i < s.size() && count < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the sequence length: 0xC3 shifted right by 5 is 6, so two
    // bytes; 0xE2 shifted by 4 is 14, so three. A stray continuation byte counts as one character.
    size_t len = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
    // Clamped because a sequence cut short at the end of the input would otherwise step past it.
    i = std::min(s.size(), i + len);
    ++count;
  }
  return std::string(s.substr(0, i));
}

std::string_view trimWhite(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The search resumes after the inserted text, so a replacement is never scanned again and may
// contain the pattern. The pattern must not be empty.
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
    s.replace(at, from.size(), to);
}

// Code point 160 becomes 0xC2 0xA0: the top bits, 160 >> 6 = 2, go in the lead byte and the low
// six, 32, in the next. Values of 0x110000 and up append nothing.
void appendUTF8(std::string& out, unsigned long cp) {
  if (cp < 0x80) out += char(cp);
  else if (cp < 0x800) out += char(0xC0 | (cp >> 6)), out += char(0x80 | (cp & 0x3F));
  else if (cp < 0x10000)
    out += char(0xE0 | (cp >> 12)), out += char(0x80 | ((cp >> 6) & 0x3F)), out += char(0x80 | (cp & 0x3F));
  else if (cp < 0x110000)
    out += char(0xF0 | (cp >> 18)), out += char(0x80 | ((cp >> 12) & 0x3F)), out += char(0x80 | ((cp >> 6) & 0x3F)),
        out += char(0x80 | (cp & 0x3F));
}

// Character references: numeric ones and the named ones stored text carries.
std::string decodeReferences(std::string_view s) {
  static const std::pair<std::string_view, std::string_view> kNamed[] = {{"amp", "&"},  {"lt", "<"},
                                                                         {"gt", ">"},   {"quot", "\""},
                                                                         {"apos", "'"}, {"nbsp", "\xC2\xA0"}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '&') {
      const size_t semi = s.find(';', i);
      // The semicolon must be at most ten bytes after the ampersand, so an ordinary "&" in prose
      // isn't paired with a distant one.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view ref = s.substr(i + 1, semi - i - 1);
        bool done = false;
        if (ref.size() > 1 && ref[0] == '#') {
          const bool hex = ref[1] == 'x' || ref[1] == 'X';
          try {
            size_t used = 0;
            const std::string digits(ref.substr(hex ? 2 : 1));
            unsigned long cp = std::stoul(digits, &used, hex ? 16 : 10);
            // The whole run must be digits: for "&#39x;" stoul stops after 2 of 3 characters, so
            // the text stays as written. Zero is left alone too, and so is anything stoul throws
            // on.
            if (used == digits.size() && cp > 0) appendUTF8(out, cp), done = true;
          } catch (const std::exception&) {
          }
        } else {
          for (auto [name, text] : kNamed)
            if (ref == name) out += text, done = true;
        }
        if (done) {
          i = semi + 1;
          continue;
        }
      }
    }
    out += s[i++];
  }
  return out;
}

}  // namespace

std::string pmIntroToHTML(std::string_view text) {
  std::string s(text);
  // Comes first because paragraphs are split at two adjacent LFs, which CRLF line ends would hide.
  replaceAll(s, "\r\n", "\n");
  if (s.empty()) return "";
  std::string esc;
  // Escaping precedes the wrapping below, so the only tags in the result are the ones added here.
  for (char c : s) {
    switch (c) {
      case '&': esc += "&amp;"; break;
      case '\'': esc += "&#39;"; break;
      case '<': esc += "&lt;"; break;
      case '>': esc += "&gt;"; break;
      case '"': esc += "&#34;"; break;
      default: esc += c;
    }
  }
  std::string out;
  // Setting i to j + 2 passes the end after the last piece, which stops the loop. With "a\n\n\nb"
  // the first piece is "a" and the second "\nb", trimmed to "b", giving "<p>a</p><p>b</p>". Pieces
  // that are blank after trimming add no paragraph.
  for (size_t i = 0; i <= esc.size();) {
    size_t j = esc.find("\n\n", i);
    if (j == std::string::npos) j = esc.size();
    std::string piece(trimWhite(std::string_view(esc).substr(i, j - i)));
    if (!piece.empty()) {
      replaceAll(piece, "\n", "<br>");
      out += "<p>" + piece + "</p>";
    }
    i = j + 2;
  }
  return out;
}

std::string pmIntroToPlain(std::string_view html) {
  if (html.empty()) return "";
  std::string s(html);
  // Tags are replaced before references are decoded; the other way round, a "<p>" the user typed,
  // stored as "&lt;p&gt;", would be dropped as markup. "<p>a<br>b</p><p>c</p>" becomes "a\nb\n\nc"
  // once the trim takes off the last paragraph's line feeds.
  replaceAll(s, "<br>", "\n");
  replaceAll(s, "<p>", "");
  replaceAll(s, "</p>", "\n\n");
  return decodeReferences(trimWhite(s));
}

void UIPMProfileEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  auto p = claimedProfile(h, owner);
  if (!p) return res.Redirect("/app/settings?tab=directory#directory", 303);
  if (req.method == "POST") {
    if (!formNamesOwnProfile(req, res, *p)) return;
    // The intro is cut to its first 800 characters below; what is posted must read as text.
    if (auto r = input::Check{}
                     .Text({"intro", "Introduction", SIZE_MAX}, req.FormValue("intro"))
                     .Text({"suburbs", "Suburbs", 20 * 100}, req.FormValue("suburbs"))
                     .refusal())
      return res.Error(r->message, 422);
    // Trimmed before the cut so that leading blanks don't use up the 800, and cut before escaping
    // so that the limit counts typed characters and can't split a reference. A CRLF still counts
    // as two here.
    const std::string intro = pmIntroToHTML(firstChars(trimWhite(req.FormValue("intro")), 800));
    std::vector<std::string> areas;
    const std::string raw = req.FormValue("suburbs");
    // One area per line, stopping at 20. Blank lines don't count towards the limit, and trimming
    // also removes the CR of a CRLF.
    for (size_t i = 0; i <= raw.size() && areas.size() < 20;) {
      size_t j = raw.find('\n', i);
      if (j == std::string::npos) j = raw.size();
      if (auto a = trimWhite(std::string_view(raw).substr(i, j - i)); !a.empty()) areas.emplace_back(a);
      i = j + 1;
    }
    try {
      // The owner is tested again in the statement, so if the claim has moved since the lookup, no
      // row matches.
      h.DB->ExecNoRLS(
          "UPDATE public_pm_profiles SET intro_html = $3, suburbs = $4::text[], updated_at = $5 WHERE id = $1 "
          "AND claimed_owner_id = $2::uuid",
          {p->id, owner, nullIfEmpty(intro), model::pmSuburbsArg(areas), store::FormatTime(h.clock().Now())});
    } catch (const std::exception& e) {
      logging::Error("UIPMProfileEdit: save", {{"owner", owner}, {"err", e.what()}});
      return res.Error("server error", 500);
    }
    return res.Redirect("/app/pm/profile?flash=flash.profile_saved", 303);
  }
  html::PMProfileEditData d;
  d.ProfileID = p->id;
  d.ProfileName = p->name;
  d.ProfileURL = "https://" + h.cfg().AppDomain + "/property-managers/" + p->citySlug + "/" + p->slug;
  d.IntroText = pmIntroToPlain(p->introHTML);
  // Joined by line feeds, the same form the POST branch splits.
  for (size_t i = 0; i < p->suburbs.items.size(); ++i) d.SuburbsText += (i ? "\n" : "") + p->suburbs.items[i];
  d.ViewCount = p->viewCount;
  d.LogoURL = p->logoKey.empty() ? "" : "/property-managers/logo/" + p->id;
  // Becomes false only when a non-empty hash is read; a missing row, a NULL hash or a failed query
  // leaves it true.
  d.NeedsPassword = true;
  try {
    std::optional<std::string> hash;
    if (h.DB->QueryRowNoRLS("SELECT password_hash FROM owners WHERE id = $1::uuid", {owner}).TryScan(hash))
      d.NeedsPassword = !hash || hash->empty();
  } catch (const std::exception&) {
  }
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM pm_directory_leads WHERE pm_owner_id = $1::uuid AND source = 'public_profile'",
                 {owner})
          .Scan(d.EnquiryCount);
    });
  } catch (const std::exception&) {
    // The count is secondary, so a failed read shows zero and the page still renders.
    d.EnquiryCount = 0;
  }
  render(res, req, [&](html::Html& out) { html::PMProfileEditPage(out, req.ctx, d); });
}

void UIPMProfileLogoUpload(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  auto p = claimedProfile(h, owner);
  if (!p) return backToEditor(res, "ERR:flash.generic_error");
  if (!formNamesOwnProfile(req, res, *p)) return;
  const http::FilePart* f = req.File("logo");
  if (!f) return backToEditor(res, "ERR:flash.logo_upload_failed");
  if (f->data.size() > kPMLogoMaxBytes) return backToEditor(res, "ERR:flash.logo_too_large");
  // Whatever was sent (JPEG, PNG, GIF, WebP), what is stored is a JPEG of at most 300 pixels: the
  // stored type and the served type are the same, and no upload's own bytes are served.
  const std::string type = documents::sniffContentType(f->data);
  if (type != "image/jpeg" && type != "image/png" && type != "image/gif" && type != "image/webp")
    return backToEditor(res, "ERR:flash.logo_not_image");
  auto size = documents::readImageSize(f->data, type);
  // Dimensions are checked before decoding, as a small file can declare a huge picture. The
  // product is taken in 64 bits: 65535 x 65535 is 4294836225, too large for a 32-bit int.
  if (!size || std::int64_t{size->width} * size->height > documents::kMaxImagePixels)
    return backToEditor(res, "ERR:flash.logo_not_image");
  std::optional<std::string> jpeg;
  {
    // The inner block limits the slot to the conversion, so it isn't held during the store and
    // database calls.
    auto slot = documents::PhotoSlot::Acquire(std::chrono::seconds(8));
    if (!slot) return backToEditor(res, "ERR:flash.logo_upload_failed");
    jpeg = documents::imageAsJpeg(f->data, 300, 85);
  }
  if (!jpeg) return backToEditor(res, "ERR:flash.logo_not_image");
  if (!h.DocumentStore) return backToEditor(res, "ERR:flash.logo_upload_failed");
  const std::string key = logoKey(p->id);
  try {
    // The object is put before the row is updated, so a failed put returns without the row naming
    // an image that was not stored.
    h.DocumentStore->PutObject(key, "image/jpeg", *jpeg);
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileLogoUpload: store put", {{"owner", owner}, {"err", e.what()}});
    return backToEditor(res, "ERR:flash.logo_upload_failed");
  }
  try {
    h.DB->ExecNoRLS(
        "UPDATE public_pm_profiles SET logo_s3_key = $3, logo_uploaded_at = $4, updated_at = $4 WHERE id = $1 AND "
        "claimed_owner_id = $2::uuid",
        {p->id, owner, key, store::FormatTime(h.clock().Now())});
  } catch (const std::exception& e) {
    logging::Error("UIPMProfileLogoUpload: DB update", {{"owner", owner}, {"err", e.what()}});
    return backToEditor(res, "ERR:flash.logo_upload_failed");
  }
  backToEditor(res, "flash.logo_saved");
}

void UIPMProfileLogoDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string owner = store::NormalizeID(req.ctx.ownerID);
  auto p = claimedProfile(h, owner);
  if (!p) return backToEditor(res, "");
  if (!formNamesOwnProfile(req, res, *p)) return;
  // Deletes by the key in the row rather than a rebuilt one. A failed delete is only logged, and
  // the row is still cleared below so the editor stops showing the logo.
  if (!p->logoKey.empty() && h.DocumentStore) {
    try {
      h.DocumentStore->Delete(p->logoKey);
    } catch (const std::exception& e) {
      logging::Warn("UIPMProfileLogoDelete: delete", {{"err", e.what()}});
    }
  }
  try {
    h.DB->ExecNoRLS(
        "UPDATE public_pm_profiles SET logo_s3_key = NULL, logo_uploaded_at = NULL, updated_at = $3 WHERE id = $1 AND "
        "claimed_owner_id = $2::uuid",
        {p->id, owner, store::FormatTime(h.clock().Now())});
  } catch (const std::exception& e) {
    logging::Warn("UIPMProfileLogoDelete: update", {{"err", e.what()}});
  }
  backToEditor(res, "flash.logo_removed");
}

}  // namespace handler
