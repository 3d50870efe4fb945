// The log-in page's texts in the current language.
applyTexts("login");
