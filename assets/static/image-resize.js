// Client-side image shrinking before upload: clientResize(input, opts) turns an image of 300 KB
// or more into a JPEG of at most 1280 px (quality 0.7) and resubmits the form with it;
// scanPage(file, opts) makes the same at 1920 px and quality 0.8 and hands back the new file.
(function () {
  var MIN_BYTES = 300 * 1024;

  function shrink(file, maxSide, quality) {
    return new Promise(function (resolve, reject) {
      var url = URL.createObjectURL(file);
      var img = new Image();
      img.onload = function () {
        URL.revokeObjectURL(url);
        var scale = Math.min(1, maxSide / Math.max(img.width, img.height));
        var canvas = document.createElement('canvas');
        canvas.width = Math.round(img.width * scale);
        canvas.height = Math.round(img.height * scale);
        canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
        canvas.toBlob(function (blob) {
          if (!blob) { reject(new Error('encode failed')); return; }
          var name = file.name.replace(/\.[^.]*$/, '') + '.jpg';
          resolve(new File([blob], name, { type: 'image/jpeg' }));
        }, 'image/jpeg', quality);
      };
      img.onerror = function () { URL.revokeObjectURL(url); reject(new Error('not an image')); };
      img.src = url;
    });
  }

  window.clientResize = function (input, opts) {
    opts = opts || {};
    var file = input.files && input.files[0];
    var form = input.form;
    if (!file || !form || !/^image\//.test(file.type) || file.size < MIN_BYTES) return false;
    shrink(file, opts.maxSide || 1280, opts.quality || 0.7).then(function (small) {
      var dt = new DataTransfer();
      dt.items.add(small);
      input.files = dt.files;
      if (form.requestSubmit) form.requestSubmit(); else form.submit();
    }, function () {
      if (form.requestSubmit) form.requestSubmit(); else form.submit();  // send the original
    });
    return true;
  };

  window.scanPage = function (file, opts) {
    opts = opts || {};
    if (!file || !/^image\//.test(file.type) || file.size < MIN_BYTES) return Promise.resolve(file);
    return shrink(file, opts.maxSide || 1920, opts.quality || 0.8).catch(function () { return file; });
  };
})();
