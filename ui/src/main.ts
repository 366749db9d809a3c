// Replaced by the page's start-up.
document.body.dataset.ready = "true";
