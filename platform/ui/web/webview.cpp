#include "ui/webview.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cctype>
#include <vector>

#include "../src/internal.h"
#include "net/inet.h"
#include "ui/app.h"
#include "ui/gdi.h"
#include "ui/shell.h"
#include "win/msgbox.h"
#include "win/text.h"

namespace ui {

using namespace detail;

namespace {
// A browser whose pages and images come from our client; it never runs
// scripts and never follows links itself.
class Browser : public QTextBrowser {
public:
    explicit Browser(QWidget* parent) : QTextBrowser(parent) {
        setOpenLinks(false);
        setOpenExternalLinks(false);
    }
    QUrl base;
    // The page's images, fetched with it: nothing is fetched while the page
    // is laid out on the window's thread.
    std::map<std::string, std::string> images;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type != QTextDocument::ImageResource) return {};
        auto it = images.find(base.resolved(name).toString().toStdString());
        if (it == images.end() || it->second.empty()) return {};
        const std::string& body = it->second;
        QImage img;
        img.loadFromData(reinterpret_cast<const uchar*>(body.data()), static_cast<int>(body.size()));
        return img.isNull() ? QVariant() : QVariant(img);
    }
};

bool valid_utf8(std::string_view s) {
    std::string back = win::utf8_to_cp932(s);
    return win::cp932_to_utf8(back) == s;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The most images of a page fetched with it.
constexpr std::size_t max_images = 64;

// The src of each <img> of the page, in order, as written (&amp; read as &).
std::vector<std::string> image_sources(const std::string& html) {
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*?\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"),
                                        QRegularExpression::CaseInsensitiveOption);
    std::vector<std::string> out;
    auto it = img.globalMatch(QString::fromStdString(html));
    while (it.hasNext() && out.size() < max_images) {
        auto m = it.next();
        QString src = m.captured(1) + m.captured(2) + m.captured(3);
        src.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        out.push_back(src.toStdString());
    }
    return out;
}

// The page's text as Qt reads it: its own character set, else UTF-8 when it
// reads as such, else CP932.
QString page_html(const std::string& type, const std::string& body) {
    std::string t = lower(type);
    bool sjis = t.find("shift_jis") != std::string::npos || t.find("windows-31j") != std::string::npos ||
                t.find("x-sjis") != std::string::npos;
    bool utf8 = t.find("utf-8") != std::string::npos;
    return (utf8 || (!sjis && valid_utf8(body))) ? QString::fromStdString(body) : qs(body);
}
}  // namespace

struct WebView::Parts {
    Browser* browser = nullptr;
    QPushButton* button = nullptr;
};

WebView::WebView() : parts_(std::make_unique<Parts>()) {}
WebView::~WebView() { destroy_in_destructor(typeid(WebView)); }

QWidget* WebView::make_widget(QWidget* parent) {
    auto* box = new QWidget(parent, (style() & ws::child) ? Qt::Widget : Qt::Window);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    parts_->browser = new Browser(box);
    parts_->button = new QPushButton(qs("ブラウザで開く"), box);
    layout->addWidget(parts_->browser, 1);
    layout->addWidget(parts_->button, 0, Qt::AlignRight);
    // Through the handle: the widgets may outlive the window by a moment.
    QObject::connect(parts_->browser, &QTextBrowser::anchorClicked, box, [box](const QUrl& u) {
        if (auto* w = dynamic_cast<WebView*>(Window::from_widget(box))) w->follow(win::utf8_to_cp932(u.toString().toStdString()));
    });
    QObject::connect(parts_->button, &QPushButton::clicked, box, [box] {
        if (auto* w = dynamic_cast<WebView*>(Window::from_widget(box))) w->open_in_browser();
    });
    return box;
}

std::string WebView::fetch(std::string_view url_cp932, std::string* content_type, std::string* error) {
    std::optional<std::string> body = net::get_body(win::cp932_to_utf8(url_cp932), 15000, max_bytes, error, content_type);
    return body ? std::move(*body) : std::string();
}

WebView::Page WebView::load(std::string_view url_cp932) {
    Page page;
    std::string head = lower(std::string(url_cp932.substr(0, 8)));
    if (head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0) return page;
    page.body = fetch(url_cp932, &page.content_type, &page.error);
    if (page.body.empty()) return page;
    page.url = std::string(url_cp932);
    page.ok = true;
    const QUrl base(qs(page.url));
    for (const std::string& src : image_sources(page_html(page.content_type, page.body).toStdString())) {
        QUrl at = base.resolved(QUrl(QString::fromStdString(src)));
        if (at.scheme() != QLatin1String("http") && at.scheme() != QLatin1String("https")) continue;
        std::string key = at.toString().toStdString();
        if (page.images.count(key)) continue;
        page.images[key] = fetch(win::utf8_to_cp932(key));
    }
    return page;
}

bool WebView::show(const Page& page) {
    if (!page.ok) return false;
    url_ = page.url;
    parts_->browser->base = QUrl(qs(url_));
    parts_->browser->images = page.images;
    parts_->browser->clear();
    parts_->browser->document()->setBaseUrl(parts_->browser->base);
    parts_->browser->setHtml(page_html(page.content_type, page.body));
    return true;
}

std::string WebView::page_text() const { return cp(parts_->browser->toPlainText()); }

std::string WebView::resolve(std::string_view href) const {
    QUrl base(qs(url_));
    return cp(base.resolved(QUrl(qs(href))).toString());
}

bool WebView::follow(std::string_view href) {
    std::string to = resolve(href);
    // A page chooses its links: file, script and other addresses would hand
    // the page's choice of local file or program to the desktop's opener.
    QUrl u(qs(to));
    bool web = u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) &&
               !u.host().isEmpty();
    if (!web) {
        auto* app = Application::instance();
        void* owner = reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle()));
        win::message_box(owner, "このリンクは開けません。\nブラウザで開けるのは http と https のアドレスだけです。",
                         app ? app->name() : std::string(), win::mb_ok | win::mb_iconwarning);
        return false;
    }
    return open_url(to);
}

bool WebView::open_in_browser() { return !url_.empty() && open_url(url_); }

}  // namespace ui
