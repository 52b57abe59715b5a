// Blog article page, cloud edition: read-depth beacons. Five checkpoints among the body's
// paragraphs and sections (10, 30, 50, 75 and 99 per cent); observed only after the reader's first
// scroll, each reported once per page view to /blog/<slug>/<n>, without cookies.
(function () {
  'use strict';
  var body = document.querySelector('.blog-content');
  if (!body || !('IntersectionObserver' in window)) return;
  // The body's own paragraphs and sections: not the call to action placed among them.
  var els = Array.prototype.filter.call(body.querySelectorAll('p, h2'), function (el) { return !el.closest('#blog-mid-cta'); });
  var total = els.length;
  var slug = body.getAttribute('data-slug') || '';
  if (total < 2 || !slug) return;
  var checkpoints = [0.1, 0.3, 0.5, 0.75, 0.99].map(function (f, i) {
    return { milestone: i + 1, el: els[Math.min(Math.floor(total * f), total - 1)], sent: false };
  });
  window.addEventListener('scroll', function () {
    checkpoints.forEach(function (cp) {
      if (cp.sent) return;
      var obs = new IntersectionObserver(function (entries) {
        entries.forEach(function (e) {
          if (!e.isIntersecting || cp.sent) return;
          cp.sent = true;
          obs.unobserve(cp.el);
          fetch('/blog/' + encodeURIComponent(slug) + '/' + cp.milestone,
                { keepalive: true, credentials: 'omit' }).catch(function () {});
        });
      }, { threshold: 0.1 });
      obs.observe(cp.el);
    });
  }, { passive: true, once: true });
})();
