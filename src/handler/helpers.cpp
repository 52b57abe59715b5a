// Page and redirect helpers.
#include "handler/helpers.h"

namespace handler {

void render(http::Response& res, const http::Request& req, const html::Component& page) {
  html::Html buf;
  try {
    page(buf);
  } catch (const std::exception&) {
    res.Error("render error", 500);
    return;
  }
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.body = buf.take();
}

void uiRedirect(http::Response& res, const http::Request& req, std::string_view url) {
  // A line break would end the header early; the HTTP library does not check header values.
  if (url.find_first_of("\r\n") != std::string_view::npos) return res.Error("invalid redirect target", 400);
  if (req.headers.Get("HX-Request") == "true") {
    res.headers.Set("HX-Redirect", url);
    res.status = 200;
    res.body.clear();
    return;
  }
  res.Redirect(url, 303);
}

}  // namespace handler
