// The applicant list's invite panel: the button that opens it, and the check whether the address
// typed already belongs to an applicant.
(function () {
  "use strict";
  var details = document.getElementById("invite-details");
  document.querySelectorAll("[data-open-invite]").forEach(function (b) {
    b.addEventListener("click", function () {
      if (!details) return;
      details.open = true;
      var f = document.getElementById("invite-email");
      if (f) f.focus();
    });
  });
  var email = document.getElementById("invite-email");
  var name = document.getElementById("invite-name");
  var result = document.getElementById("email-check-result");
  if (!email || !name || !result) return;
  var texts = document.getElementById("applicant-invite-i18n");
  function text(attr, fallback) {
    var v = texts && texts.getAttribute(attr);
    return v ? v : fallback;
  }
  function clear() { result.textContent = ""; }
  email.addEventListener("input", clear);
  email.addEventListener("blur", function () {
    var v = email.value.trim().toLowerCase();
    if (!v || v.indexOf("@") < 0) { clear(); return; }
    var headers = {};
    var meta = document.querySelector('meta[name="csrf-token"]');
    if (meta) headers["X-CSRF-Token"] = meta.getAttribute("content");
    fetch("/app/api/applicant-check?email=" + encodeURIComponent(v), { credentials: "same-origin", headers: headers })
      .then(function (r) { if (!r.ok) throw new Error("applicant check " + r.status); return r.json(); })
      .then(function (j) {
        clear();
        if (j && j.found === true) {
          var box = document.createElement("div");
          box.className = "rounded-md border border-green-300 bg-green-50 p-2 text-sm";
          var t = document.createElement("p");
          t.className = "font-medium text-green-900";
          t.textContent = text("data-already-title", "This tenant is already on TallowBrook.");
          var b = document.createElement("p");
          b.className = "text-green-900";
          b.textContent = text("data-already-body", "We will ask them to share their profile with you.");
          box.appendChild(t);
          box.appendChild(b);
          result.appendChild(box);
          if (!name.value.trim() && j.name) name.value = j.name;
        } else {
          var p = document.createElement("p");
          p.className = "text-xs text-gray-600";
          p.textContent = text("data-invite-hint", "We will send them an invitation to create a profile on TallowBrook Apply.");
          result.appendChild(p);
        }
      })
      .catch(clear);
  });
})();
