// Uploads the plotter file with a progress bar, then follows the send to the
// cutter by asking /progress about twice a second until it reaches 100.
(function () {
  "use strict";
  var POLL_MS = 500;
  var FORMAT_ERROR = "格式错误，请上传plt格式文件";

  var texts = window.PLT_TEXTS || [];
  var t = texts[Number(document.documentElement.dataset.lang)] || texts[0] || {};
  document.documentElement.lang = ["zh", "en", "es", "pt"][texts.indexOf(t)] || "zh";
  document.querySelectorAll("[data-t]").forEach(function (el) {
    if (t[el.dataset.t]) el.textContent = t[el.dataset.t];
  });
  if (t.title) document.title = t.title;

  var form = document.getElementById("plt-form");
  var com = document.getElementById("com");
  var other = document.getElementById("com-other");
  var submit = document.getElementById("submit");
  var status = document.getElementById("status");
  var message = document.getElementById("message");
  var uploadBar = document.getElementById("upload-bar");
  var uploadPct = document.getElementById("upload-pct");
  var sendBar = document.getElementById("send-bar");
  var sendPct = document.getElementById("send-pct");
  if (t.portName) other.placeholder = t.portName + " (com1)";

  function showOther() {
    other.hidden = com.value !== "";
    if (!other.hidden) other.focus();
  }
  com.addEventListener("change", showOther);
  other.hidden = com.value !== "";

  function setBar(bar, out, value) {
    bar.value = Math.max(0, Math.min(100, value));
    out.textContent = value + "%";
  }

  function say(text, isError) {
    message.textContent = text;
    message.className = isError ? "message error" : "message";
    message.hidden = false;
  }

  var timer = null;
  function follow() {
    clearInterval(timer);
    timer = setInterval(function () {
      fetch("/progress", {cache: "no-store"})
        .then(function (r) { return r.text(); })
        .then(function (body) {
          var v = parseInt(body, 10);
          if (isNaN(v)) return;
          setBar(sendBar, sendPct, v);
          if (v >= 100) {
            clearInterval(timer);
            say(t.done || "100%", false);
            submit.disabled = false;
          }
        })
        .catch(function () { /* the next poll tries again */ });
    }, POLL_MS);
  }

  form.addEventListener("submit", function (ev) {
    ev.preventDefault();
    var data = new FormData(form);
    var port = com.value || other.value.trim();
    if (port) data.set("com", port);
    else data.delete("com");

    clearInterval(timer);
    status.hidden = false;
    message.hidden = true;
    setBar(uploadBar, uploadPct, 0);
    setBar(sendBar, sendPct, 0);
    submit.disabled = true;

    var xhr = new XMLHttpRequest();
    xhr.open("POST", form.action);
    xhr.upload.onprogress = function (e) {
      if (e.lengthComputable) setBar(uploadBar, uploadPct, Math.floor(e.loaded * 100 / e.total));
    };
    xhr.onload = function () {
      if (xhr.status === 200 && xhr.responseText.trim() === FORMAT_ERROR) {
        say(FORMAT_ERROR, true);
        submit.disabled = false;
      } else if (xhr.status === 200) {
        setBar(uploadBar, uploadPct, 100);
        follow();
      } else if ((xhr.status === 400 || xhr.status === 507) && xhr.responseText.charAt(0) !== "<") {
        // A refused port or a full plt folder: the service says which.
        say(xhr.responseText, true);
        submit.disabled = false;
      } else {
        say((t.failed || "") + " (" + xhr.status + ")", true);
        submit.disabled = false;
      }
    };
    xhr.onerror = function () {
      say(t.failed || "", true);
      submit.disabled = false;
    };
    xhr.send(data);
  });
})();
