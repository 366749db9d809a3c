// The news panel the stage places: the current notice, with dots to page through.
import { openUrl } from "../bridge";
import { h } from "../dom";
import { formatDate, t } from "../i18n/texts";
import { state, update } from "../state";

export function renderNews(): HTMLElement | null {
  const notices = state.news;
  if (notices.length === 0) return null;
  const index = ((state.newsIndex % notices.length) + notices.length) % notices.length;
  const notice = notices[index];
  if (!notice) return null;
  const date = formatDate(notice.date);
  return h(
    "section",
    { class: "news", "data-testid": "news", "aria-labelledby": "news-title", "data-area": "news" },
    h(
      "header",
      { class: "news-head" },
      h("h2", { id: "news-title", class: "news-title", text: t("news.title") }),
      date && h("time", { class: "news-date", datetime: notice.date, text: date }),
      notices.length > 1 &&
        h(
          "div",
          { class: "news-dots" },
          notices.map((item, i) =>
            h("button", {
              type: "button",
              class: ["news-dot", i === index && "current"],
              "data-key": `news-dot-${i}`,
              "aria-label": t("news.show", { number: i + 1 }),
              "aria-pressed": i === index ? "true" : "false",
              on: { click: () => update(() => (state.newsIndex = i)) },
            }),
          ),
        ),
    ),
    h(
      "button",
      {
        type: "button",
        class: "news-card",
        "data-action": "news-open",
        disabled: !notice.url,
        on: { click: () => notice.url && openUrl(notice.url) },
      },
      notice.imageUrl && h("img", { class: "news-image", src: notice.imageUrl, alt: "", draggable: "false" }),
      h(
        "span",
        { class: "news-text" },
        h("span", { class: "news-headline", text: notice.headline }),
        notice.description && h("span", { class: "news-description", text: notice.description }),
      ),
    ),
  );
}
