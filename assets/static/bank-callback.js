// The open-banking callback's bridge: a bank that answers in the URL fragment is sent back to the
// same callback with the fragment as its query, so the server sees the answer.
(function () {
  var frag = window.location.hash.replace(/^#/, '');
  if (!frag) {
    window.location.replace('/app/bank?flashErr=flash.bank_connection_no_response');
    return;
  }
  window.location.replace(window.location.pathname + '?' + frag);
})();
