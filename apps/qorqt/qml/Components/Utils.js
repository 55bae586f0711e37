.pragma library

// The maker's home page: where support links point when no redirect provider is known.
var fallbackHomePage = "https://www.brannor.com/"

var supportedLanguages = ["zh", "en", "fr", "de", "it", "ja", "pt", "ru", "es"]

// localeName defaults to the system locale's name, e.g. "de_DE".
function languageCode(localeName) {
    var name = localeName === undefined ? Qt.locale().name : localeName
    var code = String(name).substring(0, 2)
    if (supportedLanguages.indexOf(code) < 0)
        code = "en"
    return code.toUpperCase()
}

function addLanguageSelectorToUrl(url, startQueryString) {
    return url + (startQueryString ? "?lang=" : "&lang=") + languageCode()
}

function addLanguageSelectorToUrlPath(url) {
    return addLanguageSelectorToUrl(url, true)
}

function addLanguageSelectorToUrlQueryString(url) {
    return addLanguageSelectorToUrl(url, false)
}

function getFallbackURL() {
    return fallbackHomePage
}

function getSupportContactURL(redirectProvider) {
    if (!redirectProvider || redirectProvider.length === 0)
        return getFallbackURL()
    return addLanguageSelectorToUrlPath(redirectProvider + "/qor-contact-support")
}

// Links can come from a server's answer: only https ones are handed to the browser.
function isOpenableUrl(url) {
    return typeof url === "string" && /^https:\/\/[^\s\/?#]+/i.test(url) && !/[\s\x00-\x1f]/.test(url)
}

function openURL(url, opener) {
    if (!url || url.length === 0)
        return false
    if (!isOpenableUrl(url)) {
        console.warn("Refusing to open URL that is not https")
        return false
    }
    console.info("Opening URL: " + url)
    return opener.openUrl(url)
}

// Outside texts (names, e-mail, titles) go into rich text only escaped, so markup in them is shown.
function escapeHtml(text) {
    if (text === undefined || text === null)
        return ""
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                       .replace(/"/g, "&quot;").replace(/'/g, "&#39;")
}
