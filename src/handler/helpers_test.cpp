/*
 * Checks what the page helpers and the JSON writer leave in a Response: status, headers and exact
 * body. Each case builds its own Request and Response and calls the helper directly, so no case
 * depends on another.
 */
#include "handler/helpers.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "handler/json.h"

using namespace handler;

TEST(UIRedirect, OnlyExactHXRequestTrueGetsHXRedirect) {
  struct Case {
    const char* hx;
    int status;
    bool hxRedirect;
  };
  // The comparison is exact, so "True" and "1" get the plain 303; nullptr stands for a request
  // without the header.
  for (auto c : std::initializer_list<Case>{
           {"true", 200, true}, {"True", 303, false}, {"1", 303, false}, {nullptr, 303, false}}) {
    http::Request req;
    if (c.hx) req.headers.Set("HX-Request", c.hx);
    http::Response res;
    uiRedirect(res, req, "/app/properties?flash=flash.property_created");
    EXPECT_EQ(res.status, c.status) << (c.hx ? c.hx : "none");
    EXPECT_EQ(res.headers.Has("HX-Redirect"), c.hxRedirect);
    EXPECT_EQ(res.headers.Has("Location"), !c.hxRedirect);
    EXPECT_EQ(res.body, "");
  }
}

TEST(UIRedirect, RefusesLineBreaks) {
  // The line-break check comes before the choice between the two kinds of redirect, so both must
  // refuse and set neither header.
  for (const char* hx : {"true", ""}) {
    http::Request req;
    if (*hx) req.headers.Set("HX-Request", hx);
    http::Response res;
    uiRedirect(res, req, "/app/x\r\nSet-Cookie: a=b");
    EXPECT_EQ(res.status, 400);
    EXPECT_FALSE(res.headers.Has("Location"));
    EXPECT_FALSE(res.headers.Has("HX-Redirect"));
  }
}

TEST(Render, WritesPageOrCleanRenderError) {
  http::Request req;
  http::Response ok;
  // Markup is written as it stands while Text is escaped, hence "&lt;" in the middle only.
  render(ok, req, [](html::Html& h) { h.Markup("<p>").Text("a<b").Markup("</p>"); });
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.headers.Get("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(ok.body, "<p>a&lt;b</p>");

  http::Response bad;
  // Throws after part of the page is written: that part sits in the render buffer and must not
  // reach the body.
  render(bad, req, [](html::Html& h) {
    h.Markup("<p>half");
    throw std::runtime_error("template failed");
  });
  EXPECT_EQ(bad.status, 500);
  EXPECT_EQ(bad.body, "render error\n");
}

TEST(WriteJSON, EscapesHTMLCharacters) {
  http::Response res;
  writeJSON(res, 201, nlohmann::json{{"name", "<script>a&b</script>"}});
  EXPECT_EQ(res.status, 201);
  EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
  EXPECT_EQ(res.body, "{\"name\":\"\\u003cscript\\u003ea\\u0026b\\u003c/script\\u003e\"}\n");
  EXPECT_EQ(nlohmann::json::parse(res.body)["name"], "<script>a&b</script>");
}
