/*
 * Checks routing in memory: the tests build a Router, register small handlers and pass requests
 * straight to Serve, with no socket or server. Results are read from the answer's status, body and
 * headers, or from a string that middleware and handlers append to as they run. Serving also
 * leaves a RouteLookup in the request's ctx.routes; the token, listing and Has checks take it from
 * there, so they serve one request before asking it anything.
 */
#include "http/router.h"

#include <gtest/gtest.h>

#include <set>

#include "http/route_list.h"

using namespace http;

namespace {
// The Request ends when this returns, so a test that needs what serving left on it must build its
// own or copy it out in a handler. A target that fails to parse is recorded as a failure but still
// served: GoogleTest's fatal ASSERT macros work only in functions returning void.
Response serve(const Router& r, std::string method, std::string target) {
  Request req;
  req.method = std::move(method);
  EXPECT_TRUE(SetTarget(req, target));
  Response res;
  r.Serve(req, res);
  return res;
}
HandlerFunc text(std::string s) {
  // The string is captured by value because the handler runs after text() has returned.
  return [s](Request& req, Response& res) { res.Write(s); };
}
}  // namespace

TEST(Router, MatchingRules) {
  Router r;
  r.Get("/", text("root"));
  r.Get("/properties/new", text("new"));
  r.Get("/properties/{id}", [](Request& q, Response& s) { s.Write("prop:" + q.Param("id")); });
  // Segments are split before escapes are decoded: a%2Fb/edit is two segments below /properties,
  // so id becomes "a/b". Decoding first would give three segments and miss this route.
  r.Get("/properties/{id}/edit", [](Request& q, Response& s) { s.Write("edit:" + q.Param("id")); });
  r.Post("/properties/{id}/edit", text("save"));
  // The "*" parameter holds the rest of the path without its leading slash, and it may be empty:
  // /static/ is served with "", while /static lacks the slash and gets 404.
  r.Get("/static/*", [](Request& q, Response& s) { s.Write("static:" + q.Param("*")); });
  r.Get("/a/{x}/c", text("param-c"));
  r.Get("/a/b/d", text("literal-d"));

  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;
  };
  for (auto c : std::initializer_list<Case>{
           {"GET", "/", 200, "root"},
           {"GET", "/properties/new", 200, "new"},  // literal beats {id}
           {"GET", "/properties/abc", 200, "prop:abc"},
           {"GET", "/properties/a%20b", 200, "prop:a b"},
           {"GET", "/properties/a%2Fb/edit", 200, "edit:a/b"},  // an escaped slash stays in its segment
           {"GET", "/properties/", 404, "404 page not found\n"},
           {"GET", "/static/css/x.css", 200, "static:css/x.css"},
           {"GET", "/static/", 200, "static:"},
           {"GET", "/static", 404, "404 page not found\n"},
           {"GET", "/a/b/c", 200, "param-c"},  // backtracks from literal "b" to {x}
           {"GET", "/a/b/d", 200, "literal-d"},
           {"GET", "/nope", 404, "404 page not found\n"},
           {"GET", "/properties/new?x=1", 200, "new"},
       }) {
    Response res = serve(r, c.method, c.target);
    // Non-fatal checks let the remaining rows run after a mismatch; the streamed method and target
    // tell which row failed.
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(res.body, c.body) << c.method << " " << c.target;
  }
}

// The tokens of a target: its route's token parameters, and those of a path of the site that its
// query carries (a sign-in page's "next"), which the request's own list holds too.
TEST(Router, TokensInPathAndInAQueryPath) {
  Router r;
  r.Get("/login", text("login"));
  r.Get("/transfer/{token}", text("transfer"));
  // Of these two parameters only accessToken counts as a token: /share/1/full/xyz must yield "xyz"
  // and not the id 1.
  r.Get("/share/{id}/full/{accessToken}", text("full"));
  const RouteLookup* routes = nullptr;
  // The handler copies the pointer out, and it is used below after serve()'s request is gone. That
  // relies on the lookup not being owned by the request; r itself stays alive to the end of the
  // test.
  r.Get("/lookup", [&routes](Request& q, Response&) { routes = q.ctx.routes; });
  serve(r, "GET", "/lookup");
  ASSERT_NE(routes, nullptr);
  struct Case {
    std::string target;
    std::vector<std::string> want;
  };
  // Paths in a query are followed through nesting, one decoding per level: the "deep" row's next
  // decodes to /login?next=%2Ftransfer%2Fdeep, whose own next decodes to /transfer/deep. The outer
  // path must match a route too, or the query yields nothing.
  for (const auto& c : std::vector<Case>{
           {"/transfer/abc", {"abc"}},
           {"/share/1/full/xyz?x=1", {"xyz"}},
           {"/login?next=%2Ftransfer%2Fabc", {"abc"}},
           {"/login?a=1&next=/share/1/full/xyz#f", {"xyz"}},
           {"/login?next=%2Flogin%3Fnext%3D%252Ftransfer%252Fdeep", {"deep"}},
           {"/login?next=//transfer/abc", {}},
           {"/login?next=/nowhere/abc", {}},
           {"/nowhere?next=/transfer/abc", {}},
       })
    EXPECT_EQ(routes->TokensIn(c.target), c.want) << c.target;

  Request req;
  ASSERT_TRUE(SetTarget(req, "/login?next=%2Ftransfer%2Fabcdefghijklmnopqrstuvwxyz"));
  // This request is never served, so the lookup that redaction uses to find the token is set by
  // hand. The expected text also shows the query value coming back with its slashes decoded.
  req.ctx.routes = routes;
  EXPECT_EQ(req.RedactedTarget(), "/login?next=/transfer/[token]");
}

TEST(Router, MethodNotAllowedListsEveryMethodAndHeadIsNotGet) {
  Router r;
  r.Get("/tenancies/{id}", text("get"));
  r.Put("/tenancies/{id}", text("put"));
  Response res = serve(r, "DELETE", "/tenancies/1");
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(res.body, "");
  auto allow = res.headers.Values("Allow");
  // Comparing vectors checks the order as well, and that the methods are separate header values
  // rather than one joined "GET, PUT".
  EXPECT_EQ(allow, (std::vector<std::string>{"GET", "PUT"}));
  res = serve(r, "HEAD", "/tenancies/1");
  EXPECT_EQ(res.status, 405);
  EXPECT_EQ(res.headers.Values("Allow"), (std::vector<std::string>{"GET", "PUT"}));
}

// A wildcard route takes the paths no route of its own names, and the methods of no route's path:
// a named path asked for a method it lacks answers 405, not the wildcard's handler.
TEST(Router, AWildcardDoesNotTakeAKnownPathsOtherMethods) {
  Router r;
  r.HandleAny("/api/*", text("fallback"));
  r.Post("/api/beat", text("beat"));
  r.Get("/api/{kind}/list", text("list"));
  struct Case {
    const char* method;
    const char* target;
    int status;
    const char* body;
  };
  for (auto c : std::initializer_list<Case>{
           {"POST", "/api/beat", 200, "beat"},
           {"GET", "/api/beat", 405, ""},
           {"DELETE", "/api/x/list", 405, ""},
           {"GET", "/api/x/list", 200, "list"},
           {"GET", "/api/unknown", 200, "fallback"},
           {"PUT", "/api/beat/deeper", 200, "fallback"},
       }) {
    Response res = serve(r, c.method, c.target);
    EXPECT_EQ(res.status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(res.body, c.body) << c.method << " " << c.target;
  }
  // The any-method wildcard also covers this path, yet it adds nothing to Allow: only the named
  // route's POST is listed.
  EXPECT_EQ(serve(r, "GET", "/api/beat").headers.Values("Allow"), (std::vector<std::string>{"POST"}));
  // Built here instead of through serve(), because ctx.routes is read from the request after
  // serving.
  Request probe;
  SetTarget(probe, "/api/unknown");
  probe.method = "GET";
  Response ignored;
  r.Serve(probe, ignored);
  ASSERT_NE(probe.ctx.routes, nullptr);
  // Has must agree with the 405 above: the wildcard does not make GET exist on a path that a named
  // route owns.
  EXPECT_FALSE(probe.ctx.routes->Has("GET", "/api/beat"));
  EXPECT_TRUE(probe.ctx.routes->Has("POST", "/api/beat"));
  EXPECT_TRUE(probe.ctx.routes->Has("GET", "/api/unknown"));
}

TEST(Router, MiddlewareOrderGroupsAndMounts) {
  std::string trace;
  auto mark = [&trace](std::string name) {
    // The name is appended before next runs, so the trace reads from the outermost middleware
    // inwards and ends with the handler. The trace is captured by reference to be shared, the name
    // by value because mark() returns first.
    return [&trace, name](Request& q, Response& s, const HandlerFunc& next) {
      trace += name + ">";
      next(q, s);
    };
  };
  Router r;
  r.Use(mark("global"));
  r.Get("/pub", [&](Request&, Response& s) { trace += "pub"; });
  r.Group([&](Router& g) {
    // Allowed although r already has /pub: the rule that middleware comes before routes applies to
    // the group's own routes. "auth" must not leak out, as the /once row shows.
    g.Use(mark("auth"));
    g.Get("/private", [&](Request&, Response&) { trace += "private"; });
  });
  // With returns a temporary Router, but the route outlives it because it is registered in the
  // routes shared with r.
  r.With(mark("one")).Get("/once", [&](Request&, Response&) { trace += "once"; });
  r.Route("/app", [&](Router& app) {
    app.Use(mark("app"));
    app.Get("/", [&](Request&, Response&) { trace += "app-root"; });
    app.Get("/properties/{id}", [&](Request& q, Response&) { trace += "app-prop:" + q.Param("id"); });
  });

  struct Case {
    const char* target;
    int status;
    const char* trace;
  };
  for (auto c : std::initializer_list<Case>{
           {"/pub", 200, "global>pub"},
           {"/private", 200, "global>auth>private"},
           {"/once", 200, "global>one>once"},
           {"/app", 200, "global>app>app-root"},
           {"/app/", 200, "global>app>app-root"},
           {"/app/properties/7", 200, "global>app>app-prop:7"},
           {"/app/zzz", 404, "global>app>"},  // the mounted router's middleware runs before its 404
           {"/zzz", 404, "global>"},          // router middleware wraps not-found answers too
       }) {
    // All rows append to the same string, so without this each would also carry the traces before
    // it.
    trace.clear();
    Response res = serve(r, "GET", c.target);
    EXPECT_EQ(res.status, c.status) << c.target;
    EXPECT_EQ(trace, c.trace) << c.target;
  }
}

TEST(Router, MiddlewareAfterRoutesIsAProgrammingError) {
  Router r;
  r.Get("/", text("x"));
  EXPECT_THROW(r.Use([](Request& q, Response& s, const HandlerFunc& n) { n(q, s); }), std::logic_error);
  // Registering the same method and pattern twice throws as well, rather than replacing the first
  // handler.
  EXPECT_THROW(r.Get("/", text("again")), std::logic_error);
}

TEST(Router, ForEachRouteListsRoutersMountedAtTheTopInGroupsAndBelowOthers) {
  Router r;
  r.Get("/", text("home"));
  r.Post("/contact", text("c"));
  r.Route("/top", [&](Router& t) {
    t.Get("/", text("t"));
    t.Post("/{id}/edit", text("e"));
    t.Route("/inner", [&](Router& i) { i.Delete("/{id}", text("d")); });
  });
  r.Group([&](Router& g) {
    // Gives the group middleware of its own, so the listing must still find the routes of a router
    // mounted inside such a group.
    g.Use([](Request& q, Response& s, const HandlerFunc& n) { n(q, s); });
    g.Get("/app/x", text("x"));
    g.Route("/app/pm", [&](Router& pm) {
      pm.Get("/", text("pm"));
      pm.Post("/contacts/{id}/delete", text("del"));
    });
  });
  r.HandleAny("/static/*", text("s"));
  // A set makes the check independent of listing order, but it also hides a route reported twice.
  std::set<std::string> listed;
  Request probe;
  SetTarget(probe, "/");
  probe.method = "GET";
  Response ignored;
  r.Serve(probe, ignored);
  ASSERT_NE(probe.ctx.routes, nullptr);
  ForEachRoute(*probe.ctx.routes,
               [&](std::string_view m, const std::string& p) { listed.insert(std::string(m) + " " + p); });
  // Patterns are listed with their mount prefixes joined: /top, /inner and /{id} give
  // /top/inner/{id}. A mounted "/" appears as the bare prefix, and a route for every method has
  // "*" as its method.
  EXPECT_EQ(listed, (std::set<std::string>{"GET /", "POST /contact", "GET /top", "POST /top/{id}/edit",
                                           "DELETE /top/inner/{id}", "GET /app/x", "GET /app/pm",
                                           "POST /app/pm/contacts/{id}/delete", "* /static/*"}));
}

// Whether a route exists, as pages ask it for every link they show: the same matching rules as
// serving (literal before parameter, backtracking, wildcards, routers mounted below, any-method
// routes), for paths of any length and with a query or fragment.
TEST(Router, HasMatchesAsServing) {
  Router r;
  r.Get("/", text("home"));
  r.Get("/a/{x}/c", text("param-c"));
  r.Get("/a/b/d", text("literal-d"));
  r.HandleAny("/static/*", text("s"));
  r.Route("/app", [&](Router& app) {
    app.Get("/", text("app"));
    app.Get("/properties/{id}", text("p"));
    app.Post("/properties/{id}/edit", text("e"));
    app.Route("/pm", [&](Router& pm) { pm.Get("/contacts/{id}", text("c")); });
    app.Get("/files/*", text("f"));
  });
  Request probe;
  SetTarget(probe, "/");
  probe.method = "GET";
  Response ignored;
  r.Serve(probe, ignored);
  ASSERT_NE(probe.ctx.routes, nullptr);
  const RouteLookup& routes = *probe.ctx.routes;
  // Builds /app/files/d0 to /d19, 22 segments in all, which the wildcard below /app must take
  // whole, so no small fixed segment limit may apply.
  std::string deep = "/app/files";
  for (int i = 0; i < 20; ++i) deep += "/d" + std::to_string(i);
  // Just as long, but {id} takes one segment and no wildcard lies below /app/properties, so this
  // one must not match.
  std::string tooDeep = "/app/properties";
  for (int i = 0; i < 20; ++i) tooDeep += "/x";
  struct Case {
    const char* method;
    std::string path;
    bool has;
  };
  // An empty path counts as "/", and a query or fragment is cut off before matching. /a/q/d fails
  // because {x} can take q but leads only to c; the literal route to d needs b.
  for (const auto& c : std::vector<Case>{
           {"GET", "/", true},
           {"GET", "", true},
           {"POST", "/", false},
           {"GET", "/a/b/c", true},  // backtracks from the literal "b" to {x}
           {"GET", "/a/b/d", true},
           {"GET", "/a/q/d", false},
           {"GET", "/a//c", false},  // an empty segment fills no parameter
           {"DELETE", "/static/x/y.css", true},
           {"GET", "/static", false},
           {"GET", "/app", true},
           {"GET", "/app/", true},
           {"GET", "/app/properties/7", true},
           {"GET", "/app/properties/7?tab=ledger#top", true},
           {"POST", "/app/properties/7/edit", true},
           {"GET", "/app/properties/7/edit", false},
           {"GET", "/app/properties/", false},
           {"GET", "/app/pm/contacts/9", true},
           {"GET", "/app/pm/contacts", false},
           {"GET", "/app/nope", false},
           {"GET", deep, true},
           {"POST", deep, false},
           {"GET", tooDeep, false},
       }) {
    EXPECT_EQ(routes.Has(c.method, c.path), c.has) << c.method << " " << c.path;
  }
}
