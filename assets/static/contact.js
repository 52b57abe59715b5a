// The public contact form: the page the visitor came from goes with the message.
(function () {
  var field = document.getElementById('contact-referrer');
  if (field) field.value = document.referrer || '';
})();
