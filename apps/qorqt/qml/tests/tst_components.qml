import QtQuick
import QtTest
import Components

TestCase {
    id: testCase
    name: "Components"
    when: windowShown

    function test_language_code_data() {
        return [
            { tag: "German", locale: "de_DE", code: "DE" },
            { tag: "Chinese", locale: "zh_CN", code: "ZH" },
            { tag: "Swedish falls back", locale: "sv_SE", code: "EN" },
            { tag: "C locale falls back", locale: "C", code: "EN" }
        ]
    }

    function test_language_code(data) {
        compare(Utils.languageCode(data.locale), data.code)
    }

    function test_support_url_data() {
        return [
            { tag: "no provider", provider: "", url: Utils.getFallbackURL() },
            { tag: "provider", provider: "https://r.example.com",
              url: "https://r.example.com/qor-contact-support?lang=EN" }
        ]
    }

    function test_support_url(data) {
        compare(Utils.getSupportContactURL(data.provider), data.url)
        compare(Utils.addLanguageSelectorToUrlQueryString("https://a.example/?x=1"), "https://a.example/?x=1&lang=EN")
    }

    function test_only_https_links_open_data() {
        return [
            { tag: "https", url: "https://support.example.com/x", ok: true },
            { tag: "http", url: "http://support.example.com/x", ok: false },
            { tag: "file", url: "file:///etc/passwd", ok: false },
            { tag: "javascript", url: "javascript:alert(1)", ok: false },
            { tag: "control character", url: "https://a.example/\n", ok: false }
        ]
    }

    function test_only_https_links_open(data) {
        compare(Utils.isOpenableUrl(data.url), data.ok)
    }

    Item {
        id: window
        width: 882
        height: 590
        Informer { id: informer; text: "x" }
    }

    function test_informer_placement_data() {
        return [
            { tag: "left half, held at the margin", point: 100, bubble: 300, x: 10 },
            { tag: "left half", point: 400, bubble: 300, x: 400 - (300 - 300 / 1.618) },
            { tag: "right half, held inside", point: 800, bubble: 300, x: 572 },
            { tag: "right half", point: 500, bubble: 300, x: 500 - 300 / 1.618 }
        ]
    }

    function test_informer_placement(data) {
        fuzzyCompare(informer.placeX(data.point, 882, data.bubble), data.x, 0.001)
        var arrow = informer.placeArrow(data.point - informer.placeX(data.point, 882, data.bubble), data.bubble)
        verify(arrow >= informer.cornerRadius + 8 && arrow <= data.bubble - informer.cornerRadius - 8)
    }

    Informer { id: timedInformer; text: "y"; autoCloseDuration: 3000 }

    // The deadline counts from the last opening; the waits leave a second of slack on either side.
    function test_informer_opened_twice_closes_after_the_second_opening() {
        timedInformer.open()
        tryVerify(function() { return timedInformer.opened })
        wait(1500)
        timedInformer.open()
        wait(2000)
        verify(timedInformer.visible, "closed at the deadline of the first opening")
        tryVerify(function() { return !timedInformer.visible }, 3000, "not closed after the second opening")
    }

    function test_escape_html() {
        compare(Utils.escapeHtml("<a href='x'>&\"</a>"), "&lt;a href=&#39;x&#39;&gt;&amp;&quot;&lt;/a&gt;")
    }
}
