/*
 * Builds the hub's ordered list of configuration entries from a session snapshot and a set of
 * target functions, without opening anything itself. A Builder turns an id and its texts into an
 * entry with either an action to run or a page to build; the closures copy the targets they need.
 * The owner's block is made in one place and used in two ways: as it is for an owner, or with its
 * pages removed and its actions pointed at the administration sign-in for a manager. Part of that
 * block is generated from the terminal's option table.
 */
#include "presentation/configuration/configuration_entries.h"

namespace norvan {
namespace {

// These titles are also keys: they are looked up in the group table for an icon and compared with
// its titles in preferencesTitle. A title changed only here loses its group's icon and its own
// preferences heading.
const QString kNegocio = QStringLiteral("Negocio");
const QString kVenta = QStringLiteral("Venta y pantalla");
const QString kCaja = QStringLiteral("Caja y cobros");
const QString kPersonal = QStringLiteral("Personal y permisos");
const QString kCocina = QStringLiteral("Cocina y dispositivos");
const QString kTickets = QStringLiteral("Tickets e impresión");
const QString kCarta = QStringLiteral("Carta y salón");
const QString kCopias = QStringLiteral("Copias y conexión");

// Coroutines with their arguments in the frame: an entry list may be replaced while its action runs.
QCoro::Task<void> runAction(std::function<QCoro::Task<void>(QString)> action, QString id) {
    // An empty function is accepted and makes the entry do nothing. The id is this frame's own
    // copy, so it can be moved away.
    if (action)
        co_await action(std::move(id));
}

QCoro::Task<void> runLogin(std::function<QCoro::Task<void>()> login) {
    if (login)
        co_await login();
}

// Tries the entry's own icon, then its group's, and ends with the shop front for a group that is
// not in the table, so an icon always comes back.
ConfigurationIcon iconOf(const QString& id, const QString& group) {
    if (const std::optional<ConfigurationIcon> icon = configurationIcon(id))
        return *icon;
    const ConfigurationGroup* found = findConfigurationGroup(group);
    return found ? found->icon : ConfigurationIcon::shopFront;
}

// Makes entries from an id and its texts. It keeps only a reference to the targets, so a Builder
// must not outlive them; its entries may, since their closures hold copies.
class Builder {
public:
    explicit Builder(const ConfigurationTargets& targets) : m_targets(targets) {}

    ConfigurationEntry action(const QString& id, const QString& group, const QString& title,
                              const QString& subtitle, const QString& keywords = {}) const {
        ConfigurationEntry entry = base(id, group, title, subtitle, keywords);
        // A local copy, because a lambda that used m_targets would capture `this` and break once
        // the Builder is gone.
        const ConfigurationTargets targets = m_targets;
        // A plain lambda that calls a coroutine, not a coroutine itself: the captures are passed
        // as arguments and live in runAction's frame, so they survive if the entry is destroyed
        // during a wait.
        entry.action = [targets, id] { return runAction(targets.action, id); };
        return entry;
    }
    ConfigurationEntry businessField(const QString& id, const QString& group, const QString& title,
                                     const QString& subtitle, const QString& keywords = {}) const {
        ConfigurationEntry entry = base(id, group, title, subtitle, keywords);
        const auto business = m_targets.business;
        // Without a business target the page function still exists but returns null, so whoever
        // builds the page has to expect that.
        entry.page = [business, id](QWidget* parent) { return business ? business(id, parent) : nullptr; };
        return entry;
    }
    ConfigurationEntry detail(const QString& id, const QString& group, const QString& title,
                              const QString& subtitle, const QString& section,
                              const QString& keywords = {}) const {
        ConfigurationEntry entry = base(id, group, title, subtitle, keywords);
        // Asks for a section by name with an empty key list, whereas the pages built from the
        // option table further down name their keys.
        entry.page = options(TpvPageRequest{{section}, {}, true, {}});
        return entry;
    }
    ConfigurationEntry::Page options(TpvPageRequest request) const {
        const auto options = m_targets.options;
        return [options, request](QWidget* parent) { return options ? options(request, parent) : nullptr; };
    }

private:
    static ConfigurationEntry base(const QString& id, const QString& group, const QString& title,
                                   const QString& subtitle, const QString& keywords) {
        // Leaves action and page empty; the maker that calls this fills in one of them, which
        // separates an entry that runs something from one that opens a page.
        ConfigurationEntry entry;
        entry.id = id;
        entry.group = group;
        entry.title = title;
        entry.subtitle = subtitle;
        entry.keywords = keywords;
        entry.icon = iconOf(id, group);
        return entry;
    }

    const ConfigurationTargets& m_targets;
};

bool fixedButtonKey(const QString& key) {
    for (const auto& [name, option] : fixedButtonOptions()) {
        if (option == key)
            return true;
    }
    return false;
}

QString preferencesTitle(const QString& group) {
    // Six groups have wording of their own; Negocio and Copias y conexión fall through to the
    // general title at the end.
    if (group == kVenta)
        return QStringLiteral("Pantalla y comportamiento de venta");
    if (group == kCaja)
        return QStringLiteral("Opciones de cobro y cajón");
    if (group == kPersonal)
        return QStringLiteral("Opciones de seguridad");
    if (group == kCocina)
        return QStringLiteral("Comandas y avisos");
    if (group == kTickets)
        return QStringLiteral("Opciones de impresión");
    if (group == kCarta)
        return QStringLiteral("Orden y tarifas de la carta");
    return QStringLiteral("Preferencias del terminal");
}

QList<ConfigurationEntry> ownerBlock(const ConfigurationContext& context, const Builder& make) {
    // False in both the demo and training. In training outside the demo, the document mode and the
    // way into training are left out and the exit is added. In the demo none of these three
    // appears, whatever `training` says.
    const bool realDatabase = !context.publicDemo && !context.training;
    QList<ConfigurationEntry> block;
    block << make.businessField(QStringLiteral("business"), kNegocio,
                                QStringLiteral("Datos del establecimiento"),
                                QStringLiteral("Nombre, NIF, dirección y pie de documentos."),
                                QStringLiteral("empresa negocio fiscal domicilio"));
    if (realDatabase)
        block << make.businessField(
            QStringLiteral("documents"), kNegocio, QStringLiteral("Modo de los documentos"),
            QStringLiteral("Leyendas y carácter de los nuevos documentos. No cambia los ya emitidos."),
            QStringLiteral("fiscal prueba uso real"));
    // The action target receives the id and nothing else, and route rights are looked up by it
    // too. Renaming an id here alone cuts the entry off from both.
    block << make.action(QStringLiteral("permissions"), kPersonal,
                         QStringLiteral("Permisos del personal y privacidad"),
                         QStringLiteral("Qué puede ver y hacer cada rol y cada persona."),
                         QStringLiteral("autorizacion gerente encargado totales informes"))
          << make.action(QStringLiteral("new-employee"), kPersonal, QStringLiteral("Añadir empleado"),
                         QStringLiteral("Crear una persona sin perder el historial del equipo."))
          << make.detail(QStringLiteral("pins"), kPersonal, QStringLiteral("PIN y accesos del equipo"),
                         QStringLiteral("PIN completo, PIN corto y acceso sin PIN local o al comandero."),
                         QStringLiteral("Seguridad"),
                         QStringLiteral("cambiar pin quitar pin sin pin pin corto contraseña propietario "
                                        "administracion seguridad desactivar empleado reactivar empleado "
                                        "acceso activo"))
          << make.businessField(QStringLiteral("lock"), kPersonal, QStringLiteral("Bloqueo automático"),
                                QStringLiteral("Tiempo sin uso antes de bloquear la sesión."),
                                QStringLiteral("inactividad pin"))
          << make.businessField(QStringLiteral("service"), kVenta,
                                QStringLiteral("Avisos de mesas y agotados"),
                                QStringLiteral("Mesa desatendida y reinicio diario de agotados."))
          << make.action(QStringLiteral("sale-buttons"), kVenta, QStringLiteral("Botones de venta"),
                         QStringLiteral("Orden y visibilidad para barra y mesas."),
                         QStringLiteral("botonera enviar ronda cajon personalizar"))
          << make.businessField(QStringLiteral("payments"), kCaja, QStringLiteral("Formas de pago"),
                                QStringLiteral("Efectivo, tarjeta y Bizum."))
          << make.businessField(QStringLiteral("cutoff"), kCaja, QStringLiteral("Hora de corte de jornada"),
                                QStringLiteral("No cierra la caja: el Z siempre se confirma en Caja."),
                                QStringLiteral("dia noche turno"));
    // Kept in a local so that the icon found by the lookup can be replaced before the entry joins
    // the block.
    ConfigurationEntry devices =
        make.action(QStringLiteral("devices"), kCocina, QStringLiteral("Comanderos y pantalla de cocina"),
                    QStringLiteral("Servidor, arranque automático, enlaces QR y dispositivos."),
                    QStringLiteral("servidor pda android movil tableta wifi red emparejar notificaciones"));
    devices.icon = ConfigurationIcon::devices;
    block << devices
          << make.action(QStringLiteral("printers"), kTickets, QStringLiteral("Impresoras y destinos"),
                         QStringLiteral("Qué imprime cada impresora y pruebas de impresión."),
                         QStringLiteral("termica puerto papel comanda cocina cajon"))
          << make.action(QStringLiteral("ticket-design"), kTickets, QStringLiteral("Diseño de tickets"),
                         QStringLiteral("Logo, cabecera, columnas, camarero, rondas, pie y QR."),
                         QStringLiteral("plantilla factura albaran comanda imprimir"))
          << make.detail(QStringLiteral("counters"), kTickets, QStringLiteral("Numeración de documentos"),
                         QStringLiteral("Contadores de solo lectura."), QStringLiteral("Contadores"),
                         QStringLiteral("serie numero ticket factura"))
          << make.action(QStringLiteral("online"), kCopias, QStringLiteral("Cuenta Norvan Online"),
                         QStringLiteral("Enlazar el establecimiento y revisar la sincronización."),
                         QStringLiteral("web qr conectar"))
          << make.action(QStringLiteral("updates"), kCopias, QStringLiteral("Actualizaciones"),
                         QStringLiteral("Buscar y descargar una versión verificada."),
                         QStringLiteral("actualizar actualizacion version nueva instalar descargar"))
          << make.businessField(QStringLiteral("backup"), kCopias, QStringLiteral("Guardar copia completa"),
                                QStringLiteral("Incluye carta, mesas, cuentas e historial."),
                                QStringLiteral("backup seguridad exportar base datos"))
          << make.businessField(QStringLiteral("restore"), kCopias,
                                QStringLiteral("Copias automáticas y restauración"),
                                QStringLiteral("Comprobar o restaurar una copia con protección."),
                                QStringLiteral("backup recuperar restaurar"))
          << make.action(QStringLiteral("setup"), kCopias, QStringLiteral("Puesta en marcha guiada"),
                         QStringLiteral("Repasar la preparación del negocio."),
                         QStringLiteral("guia inicio ayuda configurar"));
    if (realDatabase)
        block << make.action(QStringLiteral("training"), kCopias, QStringLiteral("Modo formación"),
                             QStringLiteral("Practicar en una base separada."),
                             QStringLiteral("pruebas enseñar demo"));
    if (context.training && !context.publicDemo)
        block << make.action(QStringLiteral("training-exit"), kCopias, QStringLiteral("Salir de formación"),
                             QStringLiteral("Volver a la base del día."));

    // One page for the fixed header buttons, named key by key. The group pages below skip the same
    // keys, so these buttons are not gathered a second time.
    TpvPageRequest fixed;
    fixed.sections = {QStringLiteral("Apariencia")};
    for (const auto& [name, key] : fixedButtonOptions())
        fixed.keys << key;
    fixed.note =
        QStringLiteral("Se guarda al tocar. Acciones, Configuración y PIN siempre quedan disponibles. "
                       "No cambia los permisos del equipo.");
    ConfigurationEntry fixedButtons = make.action(
        QStringLiteral("fixed-buttons"), kVenta, QStringLiteral("Accesos rápidos · botones fijos"),
        QStringLiteral("Mostrar u ocultar los accesos de cabecera en un solo panel."),
        QStringLiteral("boton fijo salon venta caja notas servidor calculadora fichar cabecera"));
    // Built through `action` to get the shared fields filled in; the action is then cleared and a
    // page set, so the entry opens a panel. The preference and option entries below follow the
    // same steps.
    fixedButtons.action = {};
    fixedButtons.page = make.options(fixed);
    fixedButtons.icon = ConfigurationIcon::dashboard;
    block << fixedButtons;

    // Gathers each group's options on one page. The whole option table is walked again for every
    // group, so sections and keys keep the table's order.
    for (const ConfigurationGroup& group : configurationGroups()) {
        TpvPageRequest page;
        for (const TpvOption& option : tpvOptions()) {
            // Leaves out options marked `prepared`, the fixed buttons, which have their page
            // above, and options of other groups.
            if (option.prepared || fixedButtonKey(option.key) || configurationGroupFor(option) != group.title)
                continue;
            // A section is listed once, at its first option, while every key is added: options in
            // sections A, B, A give the sections A, B and three keys.
            if (!page.sections.contains(option.group))
                page.sections << option.group;
            page.keys << option.key;
        }
        // A group with no options left gets no entry, rather than one that leads to an empty page.
        if (page.keys.isEmpty())
            continue;
        // The id contains the visible title, as in `preferences-Caja y cobros`, so renaming a
        // group also changes the id its route right is looked up by.
        ConfigurationEntry entry = make.action(
            QStringLiteral("preferences-") + group.title, group.title, preferencesTitle(group.title),
            QStringLiteral("Ajustes agrupados. Se guardan al cambiar cada opción."));
        entry.action = {};
        entry.icon = group.icon;
        entry.page = make.options(page);
        block << entry;
    }
    // Each option that is not `prepared` also gets an entry of its own, fixed buttons included, so
    // it can be reached directly as well as through a shared page.
    for (const TpvOption& option : tpvOptions()) {
        if (option.prepared)
            continue;
        const QString group = configurationGroupFor(option);
        // The option's label, help and section become title, subtitle and keywords; its key
        // follows `tpv-` in the id, which must therefore change with the key.
        ConfigurationEntry entry =
            make.action(QStringLiteral("tpv-") + option.key, group, option.label, option.help, option.group);
        entry.action = {};
        entry.icon = findConfigurationGroup(group)->icon;
        entry.option = true;
        entry.page = make.options(TpvPageRequest{{option.group}, {option.key}, false, {}});
        block << entry;
    }
    return block;
}

} // namespace

// Appends in list order: cash, catalogue, floor, staff, the owner's block, recent activity,
// diagnostics. Staff and diagnostics are added unconditionally, the rest depend on the context.
// The overload that takes a MainContext then removes what the route rights do not allow.
QList<ConfigurationEntry> configurationEntries(const ConfigurationContext& context,
                                               const ConfigurationTargets& targets) {
    const Builder make(targets);
    // A context without a `can` function counts as having no permission, so the entries that
    // depend on it are left out.
    const auto can = [&](const QString& permission) { return context.can && context.can(permission); };
    QList<ConfigurationEntry> entries;
    if (context.cashAccess) {
        ConfigurationEntry cash = make.action(
            QStringLiteral("open-cash"), kCaja, QStringLiteral("Ir a Caja · apertura, X y cierre Z"),
            QStringLiteral("Arqueo, relevo, entradas y retiradas están en Caja, no en los ajustes."),
            QStringLiteral("cerrar cierre z arqueo abrir fondo dinero jornada turno"));
        cash.icon = ConfigurationIcon::till;
        entries << cash;
    }
    // One permission brings four entries; the last of them sits in the kitchen group although it
    // depends on the catalogue right.
    if (can(QStringLiteral("editCatalogue"))) {
        entries << make.action(QStringLiteral("catalogue"), kCarta,
                               QStringLiteral("Artículos, familias y precios"),
                               QStringLiteral("Editar la carta y sus variantes."),
                               QStringLiteral("productos menu catalogo iva impuestos alergenos precio"))
                << make.action(QStringLiteral("tariffs"), kCarta, QStringLiteral("Tarifas"),
                               QStringLiteral("Crear, renombrar, retirar y recuperar."),
                               QStringLiteral("tarifa tarifas precios terraza barra salon t1"))
                << make.action(QStringLiteral("import"), kCarta, QStringLiteral("Importar carta"),
                               QStringLiteral("CSV, Excel o DBF de otro TPV."),
                               QStringLiteral("excel xlsx xls base datos importar articulos"))
                << make.action(QStringLiteral("modifiers"), kCocina,
                               QStringLiteral("Modificadores rápidos y comentarios"),
                               QStringLiteral("Sin hielo, poco hecho, suplementos…"),
                               QStringLiteral("notas cocina comentarios"));
    }
    if (can(QStringLiteral("editFloor")))
        entries << make.action(QStringLiteral("floor"), kCarta, QStringLiteral("Editar salón y mesas"),
                               QStringLiteral("Abre el plano en la zona que muestra Salón."),
                               QStringLiteral("mapa dibujo mesa zona barra plano"));
    entries << make.action(QStringLiteral("staff"), kPersonal, QStringLiteral("Personal y fichajes"),
                           QStringLiteral("Equipo, turnos y registro horario, según tus permisos."),
                           QStringLiteral("empleados camareros fichar fichajes registro jornada horario "
                                          "vacaciones horas"));

    // True only for an owner acting as owner. The employee is tested first, so the role is not
    // read when there is none. An owner working as a manager gives false and gets the locked block
    // instead if `manager` is set.
    const bool live = context.employee && context.employee->role == StaffRole::owner && !context.service &&
                      !context.ownerAsManager;
    if (live) {
        entries << ownerBlock(context, make);
    } else if (context.manager) {
        // Copied out because the closures below outlive this call, and `targets` is only a
        // reference.
        const auto login = targets.adminLogin;
        // Works on a copy of each entry: id, texts and icon stay, so a manager sees what exists,
        // while the page is dropped and the action replaced. With an empty sign-in function a tap
        // does nothing.
        for (ConfigurationEntry entry : ownerBlock(context, make)) {
            entry.locked = true;
            entry.page = {};
            entry.action = [login] { return runLogin(login); };
            entries << entry;
        }
    }
    // Added outside the owner's block, so it is not locked for a manager: the `reports` permission
    // alone decides here.
    if (can(QStringLiteral("reports")))
        entries << make.businessField(QStringLiteral("audit"), kCopias, QStringLiteral("Actividad reciente"),
                                      QStringLiteral("Registro de operaciones del terminal."),
                                      QStringLiteral("auditoria historial"));
    entries << make.action(QStringLiteral("diagnostics"), kCopias, QStringLiteral("Diagnóstico de servicio"),
                           QStringLiteral("Conexión, servidor y comprobaciones pendientes."),
                           QStringLiteral("fallo ayuda error soporte"));
    return entries;
}

} // namespace norvan
