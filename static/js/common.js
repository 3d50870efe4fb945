// What every page script shares: requests to the service and the page texts
// (window.TEXTS, served as /static/js/texts.js). No library, so the pages
// need nothing outside the shop.
"use strict";
const common = (function () {
  const LANG_PREFIXES = ["zh", "en", "es", "pt"]; // in the order of the program's languages
  const FALLBACK_LANG = 1; // English, for a browser that asks for none of them

  class TimeoutError extends Error {}

  // An answer outside 2xx; header(name) reads the answer's headers.
  class StatusError extends Error {
    constructor(status, headers) {
      super("HTTP " + status);
      this.status = status;
      this.header = (name) => (headers ? headers.get(name) : null);
    }
  }

  // POSTs `fields` (an object or FormData) as a form and resolves to the
  // answer's text. Gives up after `timeoutMs` when one is given.
  async function post(path, fields, timeoutMs = 0) {
    return (await request(path, fields, timeoutMs)).text;
  }

  // As post(), resolving to {text, header(name)}.
  async function request(path, fields, timeoutMs = 0) {
    const controller = new AbortController();
    const timer = timeoutMs > 0 ? setTimeout(() => controller.abort(), timeoutMs) : null;
    try {
      const res = await fetch(path, { method: "POST", body: new URLSearchParams(fields || {}), signal: controller.signal });
      // The service sends a request whose session has ended to the log-in page.
      if (res.redirected && new URL(res.url).pathname === "/login") {
        location.href = "/login";
        throw new Error("logged out");
      }
      const text = await res.text();
      if (!res.ok) throw new StatusError(res.status, res.headers);
      return { text, header: (name) => res.headers.get(name) };
    } catch (e) {
      if (e.name === "AbortError") throw new TimeoutError();
      throw e;
    } finally {
      clearTimeout(timer);
    }
  }

  // POSTs a multipart form and reports how much of it has gone, in percent
  // (fetch cannot tell). Resolves to {status, text, header(name)} whatever
  // the status.
  function upload(path, formData, onProgress) {
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open("POST", path);
      xhr.upload.onprogress = (e) => {
        if (e.lengthComputable) onProgress(Math.floor((e.loaded * 100) / e.total));
      };
      xhr.onload = () => resolve({ status: xhr.status, text: xhr.responseText, header: (name) => xhr.getResponseHeader(name) });
      xhr.onerror = () => reject(new Error("upload failed"));
      xhr.send(formData);
    });
  }

  // The first of the browser's languages that the program has, or English.
  function browserLang() {
    const wanted = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language || ""];
    for (const tag of wanted) {
      const i = LANG_PREFIXES.indexOf(String(tag).toLowerCase().slice(0, 2));
      if (i >= 0) return i;
    }
    return FALLBACK_LANG;
  }

  // The texts of `page` in language `index` (the one the service rendered
  // the page in) or, without a valid index, in the browser's language.
  function pageTexts(page, index) {
    const tables = window.TEXTS[page];
    return tables[Number.isInteger(index) && index >= 0 && index < tables.length ? index : browserLang()];
  }

  // Puts the texts into the elements marked data-t, and names the page with
  // the text of `titleKey`.
  function applyTexts(texts, titleKey = "title") {
    for (const el of document.querySelectorAll("[data-t]")) {
      const text = texts[el.dataset.t];
      if (typeof text === "string") el.textContent = text;
    }
    if (texts[titleKey]) document.title = texts[titleKey];
    document.documentElement.lang = LANG_PREFIXES[Number(texts.id)] || "en";
  }

  return { TimeoutError, StatusError, post, request, upload, pageTexts, applyTexts };
})();
