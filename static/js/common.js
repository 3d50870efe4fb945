// What every page script shares: requests to the service and the page's
// texts. Each page script is a module that imports what it needs from here;
// no library, so the pages need nothing outside the shop.

// The page's texts as the service rendered them into the page, in the
// shop's language: texts.<table>.<key>, the same values the template writes
// as {{t.<table>.<key>}}.
export const texts = JSON.parse(document.getElementById("texts")?.textContent || "{}");

// "{name}" in a text replaced by the value of that name.
export function fill(text, values) {
  return text.replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));
}

export class TimeoutError extends Error {}

// An answer outside 2xx; header(name) reads the answer's headers.
export class StatusError extends Error {
  constructor(status, headers) {
    super("HTTP " + status);
    this.status = status;
    this.header = (name) => (headers ? headers.get(name) : null);
  }
}

// POSTs `fields` (an object or FormData) as a form and resolves to the
// answer's text. Gives up after `timeoutMs` when one is given.
export async function post(path, fields, timeoutMs = 0) {
  return (await request(path, fields, timeoutMs)).text;
}

// As post(), resolving to {text, header(name)}.
export async function request(path, fields, timeoutMs = 0) {
  const controller = new AbortController();
  const timer = timeoutMs > 0 ? setTimeout(() => controller.abort(), timeoutMs) : null;
  try {
    const res = await fetch(path, { method: "POST", body: new URLSearchParams(fields || {}), signal: controller.signal });
    leaveIfLoggedOut(res);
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

// GETs `path` (fetch's `init` added) and resolves to the answer's JSON.
export async function getJson(path, init = {}) {
  const res = await fetch(path, init);
  leaveIfLoggedOut(res);
  if (!res.ok) throw new StatusError(res.status);
  return res.json();
}

// The service sends a request whose session has ended to the log-in page:
// the page follows it there.
function leaveIfLoggedOut(res) {
  if (res.redirected && new URL(res.url).pathname === "/login") {
    location.href = "/login";
    throw new Error("logged out");
  }
}

// POSTs a multipart form and reports how much of it has gone, in percent
// (fetch cannot tell). Resolves to {status, text, header(name)} whatever
// the status.
export function upload(path, formData, onProgress) {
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
