// The log-in page's texts in the current language.
"use strict";
common.applyTexts(common.pageTexts("login", Number(document.body.dataset.lang)));
