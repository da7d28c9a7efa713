/*
 * Wraps GIO's application look-up and process launching behind Qt types. Paths cross into GIO as
 * native bytes through PathCodec, and objects GIO hands back go straight into owning pointers, so
 * early returns release them. Look-ups by type yield desktop-file paths, and those paths are what
 * the name, check and launch functions take; each call loads the entry afresh, so an entry removed
 * in between shows up as a failed load. No state is kept between calls except one shared MIME
 * database.
 */
#include "DesktopApplications.h"

#include "platform/GioHandles.h"
#include "platform/PathCodec.h"

#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <memory>
#include <unistd.h>

namespace sorvandel::DesktopApplications {

using namespace Qt::StringLiterals;

namespace {

// Frees the nodes and drops one reference per element, which fits lists that GIO returns with full
// ownership. A list that merely borrows its elements must not be given to it.
struct AppInfoListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

using DesktopAppInfoPtr = std::unique_ptr<GDesktopAppInfo, GObjectDeleter>;
using AppInfoList = std::unique_ptr<GList, AppInfoListDeleter>;

// Null when GIO cannot read the file or does not accept it as a usable application entry; callers
// use that null as their validity test.
DesktopAppInfoPtr loadEntry(const QString& desktopFilePath) {
    const QByteArray path = PathCodec::encode(desktopFilePath);
    return DesktopAppInfoPtr(g_desktop_app_info_new_from_filename(path.constData()));
}

// Appends the desktop-file path of every entry not yet present.
void appendEntries(GList* infos, QStringList& out) {
    for (GList* node = infos; node; node = node->next) {
        auto* info = G_APP_INFO(node->data);
        if (!G_IS_DESKTOP_APP_INFO(info))
            continue;
        const char* file = g_desktop_app_info_get_filename(G_DESKTOP_APP_INFO(info));
        if (!file)
            continue;
        // Duplicates are found by decoded path and the first occurrence keeps its place, so the
        // order of the calls sets the ranking.
        const QString path = PathCodec::decode(file);
        if (!out.contains(path))
            out.append(path);
    }
}

struct WorkingDirectory {
    QByteArray path;
};

// Runs in the child between fork and exec: only async-signal-safe calls. A program that cannot start
// in the asked folder does not start at all rather than in another one.
void enterWorkingDirectory(gpointer data) {
    const auto* directory = static_cast<const WorkingDirectory*>(data);
    if (::chdir(directory->path.constData()) != 0)
        ::_exit(127);
}

// Works without a GError too: the code is then 0 and the message a general one.
AppError gioError(const GError* error, const QString& desktopFilePath) {
    const QString message = error && error->message ? QString::fromUtf8(error->message)
                                                    : u"アプリケーションを起動できませんでした。"_s;
    return AppError::service(u"GIO"_s, error ? error->code : 0, message, desktopFilePath);
}

} // namespace

QString contentTypeForPath(const QString& path) {
    // isDir() follows symbolic links, so a link to a folder counts as a folder. Testing this first
    // keeps folders away from the MIME database.
    if (QFileInfo(path).isDir())
        return u"inode/directory"_s;
    static const QMimeDatabase database;
    return database.mimeTypeForFile(path).name();
}

// With default a, recommended a and b, and fallback b and c, the result is a, b, c.
QStringList applicationsForContentType(const QString& contentType) {
    const QByteArray type = contentType.toUtf8();
    QStringList out;
    if (std::unique_ptr<GAppInfo, GObjectDeleter> preferred{g_app_info_get_default_for_type(type, FALSE)}) {
        // A one-node list on the stack lets the default go through the same filter as the others.
        // It borrows the object that `preferred` owns, so it must not be wrapped in AppInfoList,
        // which would free the stack node and release the object twice.
        GList single{preferred.get(), nullptr, nullptr};
        appendEntries(&single, out);
    }
    const AppInfoList recommended(g_app_info_get_recommended_for_type(type));
    appendEntries(recommended.get(), out);
    const AppInfoList fallback(g_app_info_get_fallback_for_type(type));
    appendEntries(fallback.get(), out);
    return out;
}

std::optional<QString> applicationName(const QString& desktopFilePath) {
    // Loaded just to reject files that are no application entry; the name itself comes from the
    // key file below, where the locale can be chosen.
    if (!loadEntry(desktopFilePath))
        return std::nullopt;
    const std::unique_ptr<GKeyFile, GKeyFileDeleter> keyFile(g_key_file_new());
    const QByteArray path = PathCodec::encode(desktopFilePath);
    // Without G_KEY_FILE_KEEP_TRANSLATIONS GLib keeps only the translations for the process's own
    // languages, and a different QLocale would find nothing but the plain Name.
    if (!g_key_file_load_from_file(keyFile.get(), path.constData(), G_KEY_FILE_KEEP_TRANSLATIONS, nullptr))
        return std::nullopt;
    // A name such as "ja_JP" makes GLib try Name[ja_JP], then Name[ja], then Name.
    const QByteArray locale = QLocale().name().toUtf8();
    const std::unique_ptr<char, GFreeDeleter> name(g_key_file_get_locale_string(
        keyFile.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_NAME, locale.constData(), nullptr));
    if (!name)
        return std::nullopt;
    return QString::fromUtf8(name.get());
}

bool isLaunchableEntry(const QString& desktopFilePath) {
    return loadEntry(desktopFilePath) != nullptr;
}

Result<void> launch(const QString& desktopFilePath, const QStringList& itemPaths,
                    const QString& workingDirectory) {
    const DesktopAppInfoPtr info = loadEntry(desktopFilePath);
    if (!info)
        return fail(AppError::service(u"GIO"_s, G_IO_ERROR_NOT_FOUND,
                                      u"アプリケーションのデスクトップエントリを読み込めませんでした。"_s,
                                      desktopFilePath));
    // Owns the URI text that the list nodes merely point to, so it has to outlive the launch call.
    std::vector<QByteArray> uriBytes;
    uriBytes.reserve(itemPaths.size());
    GList* uris = nullptr;
    for (const QString& item : itemPaths) {
        uriBytes.push_back(PathCodec::fileUrlString(item).toUtf8());
        uris = g_list_append(uris, uriBytes.back().data());
    }
    // Frees the nodes alone; the strings belong to uriBytes.
    const std::unique_ptr<GList, decltype(&g_list_free)> uriList(uris, &g_list_free);
    // Handed to the child setup function by address, so it must stay alive across the launch. With
    // an empty folder the setup function is not passed at all.
    WorkingDirectory directory{PathCodec::encode(workingDirectory)};
    GError* rawError = nullptr;
    const gboolean launched = g_desktop_app_info_launch_uris_as_manager(
        info.get(), uriList.get(), nullptr, G_SPAWN_SEARCH_PATH,
        workingDirectory.isEmpty() ? nullptr : &enterWorkingDirectory, &directory, nullptr, nullptr,
        &rawError);
    const std::unique_ptr<GError, GErrorDeleter> error(rawError);
    // Error codes are numbered per domain, so the domain is compared before the code:
    // G_IO_ERROR_FAILED and G_SPAWN_ERROR_FORK are both 0.
    if (!launched) {
        // GIO fails an entry that runs in a terminal with an untranslated general error when it finds no
        // terminal program; that is the one reason such a launch fails before anything is started.
        if (error && error->domain == G_IO_ERROR && error->code == G_IO_ERROR_FAILED &&
            g_desktop_app_info_get_boolean(info.get(), G_KEY_FILE_DESKTOP_KEY_TERMINAL))
            return fail(AppError::service(
                u"GIO"_s, error->code,
                u"このアプリケーションはターミナルの中で動作しますが、使用できるターミナルが見つかりません。"_s,
                desktopFilePath));
        return fail(gioError(error.get(), desktopFilePath));
    }
    return {};
}

Result<void> startProgram(const QString& program, const QStringList& arguments,
                          const QString& workingDirectory) {
    // The argument bytes are completed before any pointer is taken from them, and they must live
    // until the spawn call returns. For "/usr/bin/x" with "-a", argv becomes "/usr/bin/x", "-a",
    // null.
    std::vector<QByteArray> bytes;
    bytes.reserve(arguments.size() + 1);
    bytes.push_back(PathCodec::encode(program));
    for (const QString& argument : arguments)
        bytes.push_back(PathCodec::encode(argument));
    std::vector<char*> argv;
    for (QByteArray& argument : bytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // An empty folder is passed as null, which leaves the child in this process's current folder.
    const QByteArray directory = PathCodec::encode(workingDirectory);
    GError* rawError = nullptr;
    // G_SPAWN_DEFAULT does no PATH search, hence the need for a full program path. Since
    // G_SPAWN_DO_NOT_REAP_CHILD is not set, GLib takes care of the child and leaves no zombie.
    const gboolean started = g_spawn_async(directory.isEmpty() ? nullptr : directory.constData(), argv.data(),
                                           nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &rawError);
    const std::unique_ptr<GError, GErrorDeleter> error(rawError);
    if (!started)
        return fail(gioError(error.get(), program));
    return {};
}

} // namespace sorvandel::DesktopApplications
