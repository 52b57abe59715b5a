// The router: per-router middleware lists, inline groups that add middleware, routers mounted
// at a prefix, per-route middleware, "{name}" one-segment parameters and a trailing "*" wildcard.
// A literal segment beats a parameter at the same place. Unmatched paths answer
// 404 "404 page not found"; a path registered only for other methods answers 405 with one Allow
// header per method and an empty body, even below a wildcard route, which takes only the paths and
// methods no route of its own names. GET routes do not answer HEAD.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "http/response.h"

namespace http {

using HandlerFunc = std::function<void(Request&, Response&)>;
using Middleware = std::function<void(Request&, Response&, const HandlerFunc& next)>;

// Wraps h in the middlewares, the first outermost.
HandlerFunc Chain(const std::vector<Middleware>& mws, HandlerFunc h);

class Router {
 public:
  Router();

  // Adds router-wide middleware (on an inline group: middleware for the group's routes).
  // Must come before the first route: a later call is a programming error and throws.
  void Use(Middleware m);

  void Handle(std::string_view method, std::string_view pattern, HandlerFunc h);
  void HandleAny(std::string_view pattern, HandlerFunc h);  // every method
  void Get(std::string_view p, HandlerFunc h) { Handle("GET", p, std::move(h)); }
  void Post(std::string_view p, HandlerFunc h) { Handle("POST", p, std::move(h)); }
  void Put(std::string_view p, HandlerFunc h) { Handle("PUT", p, std::move(h)); }
  void Patch(std::string_view p, HandlerFunc h) { Handle("PATCH", p, std::move(h)); }
  void Delete(std::string_view p, HandlerFunc h) { Handle("DELETE", p, std::move(h)); }
  void Head(std::string_view p, HandlerFunc h) { Handle("HEAD", p, std::move(h)); }

  // An inline group on the same routes, whose own middleware applies to what fn registers.
  void Group(const std::function<void(Router&)>& fn);
  // An inline group with extra middleware, for a route or two: r.With(mw).Get(...).
  Router With(Middleware m) const;
  // A new router mounted at prefix; it answers its "/" route at prefix and prefix + "/".
  void Route(std::string_view prefix, const std::function<void(Router&)>& fn);
  // Mounts a handler (often another router's Handler()) at prefix and everything below it.
  void Mount(std::string_view prefix, HandlerFunc h);

  // Serves a request through the router's middleware and routes.
  void Serve(Request& req, Response& res) const;
  // The router as a handler (shares the router's routes).
  HandlerFunc Handler() const;

  struct Tree;

 private:
  Router(std::shared_ptr<Tree> tree, std::vector<Middleware> inlineMws);
  std::shared_ptr<Tree> tree_;
  std::vector<Middleware> inline_;  // middleware of an inline group
  bool isInline_ = false;
};

}  // namespace http
