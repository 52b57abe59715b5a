// The router's route tree and dispatch.
#include "http/router.h"
#include "http/route_list.h"

#include <map>
#include <mutex>
#include <stdexcept>

namespace http {

HandlerFunc Chain(const std::vector<Middleware>& mws, HandlerFunc h) {
  for (auto it = mws.rbegin(); it != mws.rend(); ++it) {
    Middleware m = *it;
    HandlerFunc next = std::move(h);
    h = [m, next](Request& req, Response& res) { m(req, res, next); };
  }
  return h;
}

// Named, not file-local: Router::Tree holds the root node.
namespace routetree {

struct Node {
  // A router mounted here by Route(): route lookups continue in its tree.
  std::shared_ptr<const RouteLookup> mounted;
  std::map<std::string, std::unique_ptr<Node>, std::less<>> statics;
  std::unique_ptr<Node> param;
  std::string paramName;
  std::unique_ptr<Node> wildcard;
  // Method -> handler; "*" answers every method.
  std::map<std::string, HandlerFunc, std::less<>> endpoints;
};

}  // namespace routetree

namespace {

using routetree::Node;

std::vector<std::string_view> splitPath(std::string_view p) {
  std::vector<std::string_view> segs;
  if (!p.empty() && p.front() == '/') p.remove_prefix(1);
  size_t i = 0;
  while (true) {
    size_t slash = p.find('/', i);
    if (slash == std::string_view::npos) {
      segs.push_back(p.substr(i));
      break;
    }
    segs.push_back(p.substr(i, slash - i));
    i = slash + 1;
  }
  return segs;
}

struct Match {
  const HandlerFunc* handler = nullptr;
  std::vector<std::pair<std::string, std::string>> params;
  std::string rest;
  const Node* node = nullptr;
  // The path names a route that lacks the method: no wildcard above it takes the request, which
  // answers 405.
  bool known = false;
};

// Finds the endpoint for segs[i..]; with method empty, any node with endpoints matches.
bool find(const Node* n, const std::vector<std::string_view>& segs, size_t i, std::string_view method, Match& m) {
  if (i == segs.size()) {
    if (n->endpoints.empty()) return false;
    if (method.empty()) {
      m.node = n;
      return true;
    }
    auto it = n->endpoints.find(method);
    if (it == n->endpoints.end()) it = n->endpoints.find("*");
    if (it == n->endpoints.end()) {
      m.known = true;
      return false;
    }
    m.handler = &it->second;
    m.node = n;
    return true;
  }
  std::string_view seg = segs[i];
  auto st = n->statics.find(seg);
  if (st != n->statics.end() && find(st->second.get(), segs, i + 1, method, m)) return true;
  if (n->param && !seg.empty()) {
    size_t mark = m.params.size();
    m.params.emplace_back(n->paramName, std::string(seg));
    if (find(n->param.get(), segs, i + 1, method, m)) return true;
    m.params.resize(mark);
  }
  if (n->wildcard && !(m.known && !method.empty())) {
    const Node* w = n->wildcard.get();
    const HandlerFunc* h = nullptr;
    if (method.empty()) {
      if (w->endpoints.empty()) return false;
    } else {
      auto it = w->endpoints.find(method);
      if (it == w->endpoints.end()) it = w->endpoints.find("*");
      if (it == w->endpoints.end()) return false;
      h = &it->second;
    }
    std::string rest;
    for (size_t k = i; k < segs.size(); ++k) {
      if (k > i) rest += '/';
      rest += segs[k];
    }
    m.handler = h;
    m.node = w;
    m.rest = std::move(rest);
    m.params.emplace_back("*", m.rest);
    return true;
  }
  return false;
}

// What `find` answers for a method, without gathering the parameters: whether segs[i..] reach an
// endpoint, and the node reached with the index of the first segment a wildcard took (n when none
// did). Pages ask this for every link they show, so it allocates nothing.
struct Reach {
  const Node* node = nullptr;
  size_t restFrom = 0;
  bool known = false;  // as Match::known
};
bool reaches(const Node* n, const std::string_view* segs, size_t count, size_t i, std::string_view method, Reach& r) {
  auto endpoint = [&](const Node* at) {
    auto it = at->endpoints.find(method);
    if (it == at->endpoints.end()) it = at->endpoints.find("*");
    return it != at->endpoints.end();
  };
  if (i == count) {
    if (n->endpoints.empty()) return false;
    if (!endpoint(n)) {
      r.known = true;
      return false;
    }
    r = {n, count};
    return true;
  }
  std::string_view seg = segs[i];
  auto st = n->statics.find(seg);
  if (st != n->statics.end() && reaches(st->second.get(), segs, count, i + 1, method, r)) return true;
  if (n->param && !seg.empty() && reaches(n->param.get(), segs, count, i + 1, method, r)) return true;
  if (n->wildcard && !r.known) {
    if (!endpoint(n->wildcard.get())) return false;
    r = {n->wildcard.get(), i};
    return true;
  }
  return false;
}

// Appends a matched pattern to what the routers above matched: "/app/*" then "/x/{id}" gives
// "/app/x/{id}".
void appendPattern(std::string& acc, std::string_view pattern) {
  if (acc.ends_with("/*")) acc.resize(acc.size() - 2);
  acc.append(pattern);
}

}  // namespace

struct Router::Tree : RouteLookup {
  Node root;
  std::vector<Middleware> mws;  // router-wide, outermost
  bool hasRoutes = false;
  mutable HandlerFunc built;  // mws wrapped around dispatch, built on first use
  mutable std::once_flag once;

  void add(std::string_view method, std::string_view pattern, HandlerFunc h) {
    if (pattern.empty() || pattern.front() != '/')
      throw std::logic_error("router: pattern must begin with '/': " + std::string(pattern));
    hasRoutes = true;
    Node* n = &root;
    auto segs = splitPath(pattern);
    for (size_t i = 0; i < segs.size(); ++i) {
      std::string_view s = segs[i];
      if (s == "*") {
        if (i + 1 != segs.size()) throw std::logic_error("router: '*' must end the pattern: " + std::string(pattern));
        if (!n->wildcard) n->wildcard = std::make_unique<Node>();
        n = n->wildcard.get();
        break;
      }
      if (s.size() >= 2 && s.front() == '{' && s.back() == '}') {
        std::string name(s.substr(1, s.size() - 2));
        if (!n->param) {
          n->param = std::make_unique<Node>();
          n->paramName = name;
        } else if (n->paramName != name) {
          throw std::logic_error("router: conflicting parameter names at " + std::string(pattern));
        }
        n = n->param.get();
        continue;
      }
      auto it = n->statics.find(s);
      if (it == n->statics.end()) it = n->statics.emplace(std::string(s), std::make_unique<Node>()).first;
      n = it->second.get();
    }
    std::string m(method);
    if (n->endpoints.count(m)) throw std::logic_error("router: duplicate route " + m + " " + std::string(pattern));
    n->endpoints.emplace(std::move(m), [p = std::string(pattern), h = std::move(h)](Request& rq, Response& rs) {
      appendPattern(rq.routePattern, p);
      h(rq, rs);
    });
  }

  // The node of a pattern, created when missing.
  Node* nodeOf(std::string_view pattern) {
    Node* n = &root;
    for (auto s : splitPath(pattern)) {
      if (s == "*") return n->wildcard.get();
      auto it = n->statics.find(s);
      if (it == n->statics.end()) return nullptr;
      n = it->second.get();
    }
    return n;
  }

  bool Has(std::string_view method, std::string_view path) const override {
    std::string_view p = path.substr(0, path.find_first_of("?#"));
    if (p.empty()) p = "/";
    // The segments in place (as splitPath), when there are few.
    constexpr size_t kMaxSegs = 16;
    std::string_view segs[kMaxSegs];
    size_t count = 0;
    bool fits = true;
    {
      std::string_view q = p;
      if (!q.empty() && q.front() == '/') q.remove_prefix(1);
      for (size_t i = 0;;) {
        if (count == kMaxSegs) {
          fits = false;  // too many: the general walk below
          break;
        }
        size_t slash = q.find('/', i);
        if (slash == std::string_view::npos) {
          segs[count++] = q.substr(i);
          break;
        }
        segs[count++] = q.substr(i, slash - i);
        i = slash + 1;
      }
    }
    if (fits) {
      Reach r;
      if (!reaches(&root, segs, count, 0, method, r)) return false;
      if (!r.node->mounted) return true;
      // What the wildcard took, with the slash before it: a view of the path itself.
      if (r.restFrom == count) return r.node->mounted->Has(method, "/");
      const char* from = segs[r.restFrom].data();
      if (from > p.data() && from[-1] == '/')
        return r.node->mounted->Has(method, p.substr(size_t(from - 1 - p.data())));
      return r.node->mounted->Has(method, "/" + std::string(p.substr(size_t(from - p.data()))));
    }
    return hasSlow(method, p);
  }

  bool hasSlow(std::string_view method, std::string_view p) const {
    auto segs = splitPath(p);
    Match m;
    if (!find(&root, segs, 0, method, m)) return false;
    if (m.node && m.node->mounted) return m.node->mounted->Has(method, "/" + m.rest);
    return true;
  }

  std::vector<std::string> TokensIn(std::string_view path) const override {
    std::string_view p = path.substr(0, path.find_first_of("?#"));
    if (p.empty()) p = "/";
    std::vector<std::string> decoded;
    for (auto s : splitPath(p)) {
      auto d = Unescape(s, false);
      decoded.push_back(d ? *d : std::string(s));
    }
    std::vector<std::string_view> segs(decoded.begin(), decoded.end());
    Match m;
    if (!find(&root, segs, 0, "", m)) return {};
    std::vector<std::string> out;
    for (auto& [name, value] : m.params)
      if (IsTokenParam(name)) out.push_back(std::move(value));
    if (m.node && m.node->mounted)
      for (auto& t : m.node->mounted->TokensIn("/" + m.rest)) out.push_back(std::move(t));
    // And those of a path of the site its query carries ("/login?next=/transfer/<token>").
    if (const size_t q = path.find('?'); q != std::string_view::npos) {
      const Values query = ParseQuery(path.substr(q + 1, path.find('#', q) - q - 1));
      for (const auto& [name, value] : query.Pairs())
        if (value.starts_with('/') && !value.starts_with("//") && value.size() < path.size())
          for (auto& t : TokensIn(value)) out.push_back(std::move(t));
    }
    return out;
  }

  void dispatch(Request& req, Response& res) const {
    if (!req.ctx.routes) req.ctx.routes = this;
    std::string path = req.routePath.empty() ? req.rawPath : req.routePath;
    if (path.empty()) path = "/";
    std::vector<std::string> decoded;
    auto raw = splitPath(path);
    decoded.reserve(raw.size());
    for (auto s : raw) {
      auto d = Unescape(s, false);
      decoded.push_back(d ? *d : std::string(s));
    }
    std::vector<std::string_view> segs(decoded.begin(), decoded.end());
    Match m;
    if (find(&root, segs, 0, req.method, m)) {
      for (auto& p : m.params) {
        bool replaced = false;
        for (auto& q : req.params)
          if (q.first == p.first) {
            q.second = p.second;
            replaced = true;
          }
        if (!replaced) req.params.push_back(p);
      }
      req.routePath = "/" + m.rest;  // what a mounted router below still has to match
      (*m.handler)(req, res);
      return;
    }
    Match any;
    if (find(&root, segs, 0, "", any)) {
      // The route's parameters, so a token among them is redacted where the request is logged.
      for (auto& p : any.params) req.params.push_back(std::move(p));
      res.Reset();
      res.status = 405;
      for (const auto& [method, h] : any.node->endpoints)
        if (method != "*") res.headers.Add("Allow", method);
      return;
    }
    res.Error("404 page not found", 404);
  }
};

Router::Router() : tree_(std::make_shared<Tree>()) {}
Router::Router(std::shared_ptr<Tree> tree, std::vector<Middleware> inlineMws)
    : tree_(std::move(tree)), inline_(std::move(inlineMws)), isInline_(true) {}

void Router::Use(Middleware m) {
  if (isInline_) {
    inline_.push_back(std::move(m));
    return;
  }
  if (tree_->hasRoutes) throw std::logic_error("router: all middlewares must be defined before routes");
  tree_->mws.push_back(std::move(m));
}

void Router::Handle(std::string_view method, std::string_view pattern, HandlerFunc h) {
  tree_->add(method, pattern, Chain(inline_, std::move(h)));
}

void Router::HandleAny(std::string_view pattern, HandlerFunc h) { Handle("*", pattern, std::move(h)); }

void Router::Group(const std::function<void(Router&)>& fn) {
  Router g(tree_, inline_);
  fn(g);
}

Router Router::With(Middleware m) const {
  std::vector<Middleware> mws = inline_;
  mws.push_back(std::move(m));
  return Router(tree_, std::move(mws));
}

void Router::Route(std::string_view prefix, const std::function<void(Router&)>& fn) {
  Router sub;
  fn(sub);
  Mount(prefix, sub.Handler());
  std::string p(prefix);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  for (const std::string& pattern : {p, p + "/*"})
    if (Node* n = tree_->nodeOf(pattern)) n->mounted = sub.tree_;
}

void Router::Mount(std::string_view prefix, HandlerFunc h) {
  std::string p(prefix);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  HandlerFunc mounted = [h](Request& req, Response& res) {
    // Below a mount, routing continues on what the wildcard left ("/" for the prefix itself).
    h(req, res);
  };
  Handle("*", p, [mounted](Request& req, Response& res) {
    req.routePath = "/";
    mounted(req, res);
  });
  Handle("*", p + "/*", mounted);
}

void Router::Serve(Request& req, Response& res) const {
  std::call_once(tree_->once, [this] {
    auto tree = tree_;
    tree_->built = Chain(tree_->mws, [tree](Request& rq, Response& rs) { tree->dispatch(rq, rs); });
  });
  tree_->built(req, res);
}

HandlerFunc Router::Handler() const {
  Router self = *this;
  return [self](Request& req, Response& res) { self.Serve(req, res); };
}

namespace {

using RouteFn = std::function<void(std::string_view, const std::string&)>;

void walkRoutes(const Node& n, const std::string& pattern, const RouteFn& fn);

// A mounted router's routes below prefix ("/" of the mounted router is the prefix itself).
void walkMounted(const RouteLookup& sub, const std::string& prefix, const RouteFn& fn) {
  ForEachRoute(sub, [&](std::string_view method, const std::string& p) { fn(method, p == "/" ? prefix : prefix + p); });
}

void walkRoutes(const Node& n, const std::string& pattern, const RouteFn& fn) {
  // The prefix and its "/*" both point at the mounted router: list it once, from the wildcard. The
  // prefix's own node holds that wildcard, so its children are still walked.
  if (n.mounted && pattern.ends_with("/*")) return walkMounted(*n.mounted, pattern.substr(0, pattern.size() - 2), fn);
  if (!n.mounted)
    for (const auto& [method, h] : n.endpoints) fn(method, pattern.empty() ? "/" : pattern);
  const std::string base = pattern == "/" ? "" : pattern;
  for (const auto& [seg, child] : n.statics) walkRoutes(*child, base + "/" + seg, fn);
  if (n.param) walkRoutes(*n.param, base + "/{" + n.paramName + "}", fn);
  if (n.wildcard) walkRoutes(*n.wildcard, base + "/*", fn);
}

}  // namespace

void ForEachRoute(const RouteLookup& routes, const std::function<void(std::string_view, const std::string&)>& fn) {
  const auto* tree = dynamic_cast<const Router::Tree*>(&routes);
  if (!tree) return;
  // The root's own segment is the empty one of "/".
  for (const auto& [method, h] : tree->root.endpoints) fn(method, "/");
  for (const auto& [seg, child] : tree->root.statics) walkRoutes(*child, "/" + seg, fn);
  if (tree->root.param) walkRoutes(*tree->root.param, "/{" + tree->root.paramName + "}", fn);
  if (tree->root.wildcard) walkRoutes(*tree->root.wildcard, "/*", fn);
}

}  // namespace http
