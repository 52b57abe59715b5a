// The maintenance request form: the tenancy picker offers only the chosen property's tenancies.
// A change of property clears the tenancy choice; on load a preselected tenancy stays chosen.
(function () {
  function filterTenancies(reset) {
    var prop = document.getElementById('property_id');
    var ten = document.getElementById('tenancy_id');
    if (!ten) return;
    var chosen = prop ? prop.value : '';
    if (reset) ten.value = '';
    Array.prototype.forEach.call(ten.options, function (o) {
      var p = o.getAttribute('data-property');
      if (p === null) return;
      o.hidden = chosen !== '' && p !== chosen;
    });
  }
  var prop = document.getElementById('property_id');
  if (prop) prop.addEventListener('change', function () { filterTenancies(true); });
  filterTenancies(false);
})();
