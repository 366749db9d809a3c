import { describe, expect, it } from "vitest";
import { displayText, errorKey, rawForLog } from "../src/errors";
import en from "../src/strings/en.json";
import { setDownloadedStrings } from "../src/i18n/texts";

const table = en as Record<string, string>;

describe("error display text", () => {
  setDownloadedStrings({
    en: {
      "error.test.fullWidth": "保存できませんでした （ {detail} ）。",
      "error.test.inside": "Failed ( {detail} ) here",
    },
  });

  it.each([
    ["a known key with a detail", "error.signin.offline|timed out", table["error.signin.offline"]?.replace("{detail}", "timed out")],
    [
      "a known key without a detail loses its empty parentheses and the blank before them",
      "error.signin.credentialManager",
      "Signed in, but Windows couldn't store the sign-in. You may have to sign in again next time.",
    ],
    ["full-width parentheses with white space inside", "error.test.fullWidth", "保存できませんでした。"],
    ["ASCII parentheses with white space inside", "error.test.inside|", "Failed here"],
    ["a detail keeps its parentheses", "error.test.inside|disk full", "Failed ( disk full ) here"],
    ["an unknown key is shown as it came", "error.nothing.known|x", "error.nothing.known|x"],
    ["plain text is shown as it came", "refused: not a message", "refused: not a message"],
    ["an empty text gives the generic text", "", table["error.generic"]],
  ])("%s", (_name, raw, shown) => {
    expect(displayText(raw)).toBe(shown);
  });

  it("keeps the raw text for the log, naming an empty one", () => {
    expect(rawForLog("error.install.busy")).toBe("error.install.busy");
    expect(rawForLog("")).toBe("unknown error");
  });

  it("finds the key before a detail, and none in plain text", () => {
    expect(errorKey("error.update.disk|No space left")).toBe("error.update.disk");
    expect(errorKey("something else")).toBeNull();
  });
});
