/*
 * Holds the program's interface texts in four languages and answers which one is in use. Static
 * rows, one per key with four translations, are turned by page_of into four LangTables for each
 * page. All of this is built once during static initialization and is constant afterwards.
 * Changing the language only swaps the atomic pointer current to another table of the "main" page.
 * Lookups for other pages take the id of that table and pick the table of the same number in their
 * own page. The definitions depend on each other from top to bottom: page_texts, then languages,
 * then current.
 */
#include "base/language.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <span>
#include <stdexcept>


// Looks a text up without ever adding one, unlike operator[] of std::map, so it works on a const
// table and several threads may read at once. A key that is not in the table throws, so a misspelt
// key shows at its first use instead of putting an empty label on the screen. With the English
// table of the main page, "zoomIn" gives "Zoom In", while "zoomin" throws because the comparison
// is exact.
const std::string& LangTable::operator[](std::string_view key) const {
  // One search serves both the test and the result. The iterator is kept so that the text need not
  // be looked up a second time.
  auto it = text.find(key);
  // The key goes into the message because the exception is often all that tells which text was
  // asked for; "zoomin" gives "no language text zoomin". The key is made a std::string first, as a
  // string_view cannot be joined to a literal with + here.
  if (it == text.end()) throw std::out_of_range("no language text " + std::string(key));
  // The caller gets a reference into the table, not a copy. For the tables in page_texts it stays
  // valid while the program runs, also after a change of language, but it then still names the
  // text of the old language.
  return it->second;
}

namespace {

// Every text, a row per key: Chinese, English, Spanish, Portuguese (the
// order of the language index). Blanks at the ends belong to the texts.
struct PageRow {
  // The key must be unique among all blocks joined into one page, but different pages may use the
  // same key for different texts. "submit" is "Submit Printing" in the main page and "Log in" in
  // the login page, so a key means something only together with its page.
  const char* key;
  // Each row has to give all four texts. A fifth would not compile, but with only three the last
  // pointer would be null, and page_of would build a std::string from it, which is undefined.
  // Adjacent literals without a comma between them join into one text: the firewall rows use this
  // for long lines, but a comma forgotten between two languages would merge them and shift the
  // later ones by one place.
  std::array<const char*, 4> text;
};

// The window's tabs and the customer's pages: what language::lang() holds.
const PageRow mainRows[] = {
    {"helpStr",
     {"为了能正确使用打印服务程序，请务必认真阅读以下说明：\n      1 打印时请确保本服务器程序一直在运行状态  \n      2 在浏览器输入http://127.0.0.1:5000/photo/phone可以访问打印网页\n      3 手机App连接打印机时请确保手机和打印机在同一个局域网\n      4 在浏览器输入http://127.0.0.1:5000/login可以进入管理页面，默认用户名admin\n      5 打印时请确保电脑控制面板中打印机页面设置尺寸与浏览器中打印设置尺寸一致",
      "In order to use the print service program correctly, please read the following instructions carefully: \n      1. Please make sure that the server program is always running when printing\n      2. Enter “http://127.0.0.1:5000/photo/phone” in the browser to access the print webpage\n      3. When connecting the mobile app to the printer, please make sure that the mobile phone and the printer are in the same local area network\n      4. Enter “http://127.0.0.1:5000/login” in the browser to enter the management page, the default user name is admin\n      5. When printing, please make sure that the printer page setting size in the computer control panel is consistent with the print setting size in the browser",
      "Para utilizar correctamente el programa de servicio de impresión, lea atentamente las siguientes instrucciones:\n      1. Asegúrese de que el programa del servidor siempre se esté ejecutando al imprimir.\n      2. Introduzca http://127.0.0.1:5000/photo/phone en el navegador para acceder a la página web de impresión\n      3. Cuando conecte la aplicación móvil a la impresora, asegúrese de que el teléfono móvil y la impresora estén en la misma red de área local.\n      4. Ingrese http://127.0.0.1:5000/login en el navegador para ingresar a la página de administración, el nombre de usuario predeterminado es admin\n      5. Al imprimir, asegúrese de que el tamaño de la configuración de la página de la impresora en el panel de control de la computadora coincida con el tamaño de la configuración de impresión en el navegador",
      "Para usar o programa de impressão corretamente, leia atentamente as instruções abaixo:：\n      1 O programa de impressão deve estar sempre aberto ao imprimir.  \n      2 Acesse o endereço http://127.0.0.1:5000/photo/phone para acessar a página de impressão.\n      3 Ao conectar a impressora ao aplicativo móvel certifique-se que o telefone e a impressora esteja na mesma rede.\n      4 Acesse o endereço http://127.0.0.1:5000/login em seu browser para entrar na página de administração. Usuário padrão 'admin'\n      5 Durante as impressões, certifique-se que as configurações de tamanho de página no painel de controle é a mesma cofiguração de tamanho de página em seu navegador."}},
    {"title",
     {"打印服务器",
      "Corvanta",
      "Servidor de Impresora",
      "Programa de impressão"}},
    {"help",
     {"帮助",
      "Help",
      "Ayuda",
      "Ajuda"}},
    {"eventRecord",
     {"事件列表",
      "Event Record",
      "Registro",
      "Gestão de eventos"}},
    {"eventList",
     {"事件列表",
      "Event List",
      "Lista de Eventos",
      "Lista de eventos"}},
    {"versionMgr",
     {"版本管理",
      "Version",
      "Versión",
      "Versão"}},
    {"program",
     {"切膜机打印服务程序",
      "Cutter Corvanta",
      "Servidor de Impresora",
      "Programa de impressão da cortadora de películas"}},
    {"checkVersion",
     {"查询更新",
      "New Version",
      "Nueva versión",
      "Versão Check"}},
    {"isLatest",
     {"已是最新版本",
      "Already the latest version",
      "Ya es la última versión",
      "Última versão"}},
    {"update",
     {"升级",
      "Update",
      "Actualizar",
      "Atualização"}},
    {"updateProgress",
     {"升级进度   ",
      "Update Progress   ",
      "Progreso actualización   ",
      "Progresso da atualização"}},
    {"proCategory",
     {"产品类别",
      "Category",
      "Categoría",
      "Categoria de produto"}},
    {"proBrand",
     {"产品品牌",
      "Brand",
      "Marca",
      "Marca de produto"}},
    {"proModel",
     {"产品型号",
      "Model",
      "Modelo",
      "Modelo de produto"}},
    {"filmType",
     {"切膜类别",
      "Film Type",
      "Película Modelo",
      "Tipo de película"}},
    {"printSize",
     {"打印尺寸",
      "Size",
      "Tamaño",
      "Tamanho da impressão"}},
    {"cunstomPic",
     {"定制打印图片",
      "Cutomized Image",
      "Imagen Personalizada",
      "Película traseira personalizada"}},
    {"h5Help1",
     {"在移动端打开本网页",
      "Can also open this page on mobile",
      "También puede abrir esta página en un dispositivo móvil",
      "Abra esta página no celular"}},
    {"h5Help2",
     {"1 请确保运行服务器的电脑一直处于开机运行状态，且使用固定IP地址",
      "1  Please make sure that the computer running the server is always on and using a fixed IP address",
      "1  Asegúrese de que la computadora que ejecuta el servidor esté siempre encendida y utilice una dirección IP fija",
      "1 Certifique-se que o computador esteja executando o programa de impressão e com IP fixo."}},
    {"h5Help3",
     {"2 请将手机连接上正确的WIFI，确保手机与服务器电脑处于同一局域网下",
      "2  Please connect the mobile phone to the correct WIFI, make sure that the mobile phone and the server computer are in the same local area network",
      "2  Conecte el teléfono móvil al WIFI correcto, asegúrese de que el teléfono móvil y la computadora servidor estén en la misma red de área local",
      "2 Por favor conecte o celular na rede correta e certifique-se que o celular e o programa de impressão estejam na mesma rede. "}},
    {"h5Help4",
     {"3 用手机扫码工具扫一扫二维码在移动端打开",
      "3  Scan the QR code with the mobile phone code scanning tool to open it on the mobile terminal",
      "3  Escanee el código QR con la herramienta de escaneo de código de teléfono móvil para abrirlo en el terminal móvil",
      "3 Leia o QR code para ser redirecionada para a página de upload de imagem."}},
    {"localImg",
     {"本地图片",
      "Local Image",
      "Imagen Local",
      "Imagem local"}},
    {"netImg",
     {"网络图片",
      "Online Image",
      "Imagen en Línea",
      "Imagem da WEB"}},
    {"submit",
     {"提交打印",
      "Submit Printing",
      "Enviar Impresión",
      "Imprimir"}},
    {"rotate",
     {"旋转",
      "Rotate",
      "Girar",
      "Rotacionar"}},
    {"zoomIn",
     {"放大",
      "Zoom In",
      "Zoom",
      "Dar zoom"}},
    {"zoomOut",
     {"缩小",
      "Zoom Out",
      "Encogerse",
      "Tirar zoom"}},
    {"restore",
     {"还原",
      "Restore",
      "Restaurar",
      "Restaurar"}},
    {"newVersion",
     {"存在更新版本:Ver ",
      "There is a newer version:Ver ",
      "Hay una versión actualizada:Ver ",
      "Nova versão disponível:Ver "}},
    {"timeout",
     {"网络请求超时",
      "Request time out",
      "Tiempo de espera de la solicitud",
      "Tempo de requisição esgotado"}},
    {"customPage",
     {"定制打印页面",
      "Custom Print Image Page",
      "Página de imagen personalizada",
      "Película traseira personalizada"}},
    {"selNetImg",
     {"选择网络图片",
      "Select online Image",
      "Seleccionar imagen en línea",
      "Selecionar imagem da WEB"}},
    {"selFont",
     {"选择字体",
      "Select Font",
      "Seleccionar fuente",
      "Selecionar fonte"}},
    {"selColor",
     {"选择颜色",
      "Select Color",
      "Seleccionar color",
      "Selecionar cor"}},
    {"inputText",
     {"输入文字",
      "Input Text",
      "Introducir texto",
      "Introduzir texto"}},
    {"submitOK",
     {"提交打印任务成功",
      "Submit print task Success!",
      "Enviado éxito",
      "Impressão enviada com sucesso"}},
    {"apply",
     {"确定",
      "Confirm",
      "Confirmar",
      "Confirmar"}},
    {"printCode",
     {"您的号码为",
      "Your code is ",
      "Tu numero es ",
      "Seu número é"}},
    {"confirmPrint",
     {",请确认提交打印",
      ",Please confirm to print",
      ",Por favor, confirme y envíe",
      ",Por favor confirme o envio para a impressão"}},
    {"selLang",
     {"选择语言",
      "Select Language",
      "Elige un idioma",
      "Selecionar idioma"}},
};


// The texts of the page "login". They form a table of their own, so "title" and "submit" do not
// clash with the same keys of the main rows. A caller gets them through page_table("login");
// lang() reaches only the main page.
const PageRow loginRows[] = {
    {"title", {"登录", "Log in", "Iniciar sesión", "Entrar"}},
    {"name", {"用户名", "User name", "Usuario", "Usuário"}},
    {"password", {"密码", "Password", "Contraseña", "Senha"}},
    {"submit", {"登录", "Log in", "Entrar", "Entrar"}},
};

// The first of two blocks that make up the page "manage"; manageMoreRows is the other, and a key
// added here must not occur there. The rows for the job list, the printer and the storage are
// separate pages, so looking up "older" in the "manage" table throws although manageJobsRows has
// it. Some keys share a translation and are still kept apart: "confirmed" and "printed" are both
// "Printed" in English but differ in Chinese.
const PageRow manageRows[] = {
    {"title", {"打印任务", "Print jobs", "Trabajos de impresión", "Trabalhos de impressão"}},
    {"logout", {"退出登录", "Log out", "Salir", "Sair"}},
    {"mode", {"打印模式", "Print mode", "Modo de impresión", "Modo de impressão"}},
    {"current", {"当前:", "Current:", "Actual:", "Atual:"}},
    {"mode1", {"立即打印", "Print at once", "Imprimir al instante", "Imprimir na hora"}},
    {"mode0", {"确认后打印", "Hold for confirmation", "Retener hasta confirmar", "Aguardar confirmação"}},
    {"jobs", {"任务列表", "Jobs", "Trabajos", "Trabalhos"}},
    {"created", {"创建", "Created", "Creado", "Criado"}},
    {"confirmed", {"打印", "Printed", "Impreso", "Impresso"}},
    {"none", {"还没有打印任务。", "No print jobs yet.", "Aún no hay trabajos.", "Nenhum trabalho ainda."}},
    {"pwd", {"修改密码", "Change password", "Cambiar contraseña", "Alterar senha"}},
    {"name", {"用户名", "User name", "Usuario", "Usuário"}},
    {"old", {"旧密码", "Old password", "Contraseña actual", "Senha atual"}},
    {"new", {"新密码", "New password", "Contraseña nueva", "Nova senha"}},
    {"change", {"修改", "Change", "Cambiar", "Alterar"}},
    {"print", {"打印", "Print", "Imprimir", "Imprimir"}},
    {"reprint", {"重新打印", "Print again", "Imprimir de nuevo", "Imprimir novamente"}},
    {"held", {"等待确认", "Waiting for confirmation", "Esperando confirmación", "Aguardando confirmação"}},
    {"printed", {"已打印", "Printed", "Impreso", "Impresso"}},
    {"ok", {"成功", "Done", "Hecho", "Concluído"}},
    {"failed", {"失败", "Failed", "Error", "Falhou"}},
    {"working", {"处理中…", "Working…", "Procesando…", "Processando…"}},
};

// The management page's job list at any size.
const PageRow manageJobsRows[] = {
    {"older", {"更早的任务", "Older jobs", "Trabajos anteriores", "Trabalhos anteriores"}},
    {"heldOnly", {"只显示等待确认", "Held jobs only", "Solo retenidos", "Só aguardando"}},
    {"find", {"查找号码", "Find a ticket number", "Buscar un número", "Buscar um número"}},
    {"findButton", {"查找", "Find", "Buscar", "Buscar"}},
    {"showAll", {"全部", "All", "Todos", "Todos"}},
    {"waiting", {"等待确认:", "Waiting:", "En espera:", "Aguardando:"}},
    {"sound", {"新任务提示音", "Sound for a new job", "Sonido con un trabajo nuevo", "Som para trabalho novo"}},
    {"noMatch", {"没有该号码的任务。", "No job with that number.", "Ningún trabajo con ese número.",
                 "Nenhum trabalho com esse número."}},
    {"removed", {"图片已删除", "Picture removed", "Imagen borrada", "Imagem apagada"}},
};

// The texts of the page "manage_storage". The mark {days} in keepDays is stored and handed out as
// plain text, with no replacement in the lookup, so a translation has to spell it exactly as the
// others do. The texts eventLowSpace and eventRemoved end in a colon and a blank, whereas dbSize
// and freeSpace end in the colon alone; an editor that trims blanks inside the literals would
// change what is shown.
const PageRow manageStorageRows[] = {
    {"storage", {"存储", "Storage", "Almacenamiento", "Armazenamento"}},
    {"dbSize", {"数据库大小:", "Database size:", "Tamaño de la base de datos:", "Tamanho do banco de dados:"}},
    {"freeSpace", {"磁盘剩余空间:", "Free disk space:", "Espacio libre en disco:", "Espaço livre em disco:"}},
    {"lowSpace", {"磁盘空间不足，请删除旧图片或清理磁盘。", "The disk is nearly full: remove old pictures or free space.",
                  "El disco está casi lleno: borre imágenes antiguas o libere espacio.",
                  "O disco está quase cheio: apague imagens antigas ou libere espaço."}},
    {"keepDays", {"自动删除: 打印超过 {days} 天的图片", "Automatic removal: pictures printed over {days} days ago",
                  "Borrado automático: imágenes impresas hace más de {days} días",
                  "Remoção automática: imagens impressas há mais de {days} dias"}},
    {"keepAll", {"自动删除: 关闭", "Automatic removal: off", "Borrado automático: desactivado",
                 "Remoção automática: desligada"}},
    {"removeDays", {"删除多少天前已打印任务的图片", "Remove pictures of printed jobs older than (days)",
                    "Borrar imágenes de trabajos impresos con más de (días)",
                    "Apagar imagens de trabalhos impressos com mais de (dias)"}},
    {"remove", {"删除图片", "Remove pictures", "Borrar imágenes", "Apagar imagens"}},
    {"removing", {"正在删除图片", "Removing pictures", "Borrando imágenes", "Apagando imagens"}},
    {"vacuum", {"正在释放磁盘空间", "Giving the space back", "Liberando el espacio", "Liberando o espaço"}},
    {"removedJobs", {"完成，已删除图片的任务数:", "Done; jobs whose pictures were removed:",
                     "Hecho; trabajos con imágenes borradas:", "Concluído; trabalhos com imagens apagadas:"}},
    {"busy", {"正在进行中", "Already running", "Ya en curso", "Já em andamento"}},
    {"backup", {"备份", "Backup", "Copia de seguridad", "Cópia de segurança"}},
    {"withPictures", {"包含图片", "With pictures", "Con imágenes", "Com imagens"}},
    {"download", {"下载备份", "Download a backup", "Descargar una copia", "Baixar uma cópia"}},
    // Event lines, in the window's current language.
    {"eventLowSpace", {"数据库所在磁盘剩余空间不足: ", "Low free space on the database disk: ",
                       "Poco espacio libre en el disco de la base de datos: ",
                       "Pouco espaço livre no disco do banco de dados: "}},
    {"eventRemoved", {"已删除旧任务的图片，任务数: ", "Pictures of old jobs removed, jobs: ",
                      "Imágenes de trabajos antiguos borradas, trabajos: ",
                      "Imagens de trabalhos antigos apagadas, trabalhos: "}},
    // The plotter page's uploads in plt (the oldest go once the limit is reached).
    {"pltUploads", {"plt 文件夹中上传的文件:", "Uploaded cut files in plt:", "Archivos de corte subidos en plt:",
                    "Arquivos de corte enviados em plt:"}},
};

// The first block of the page "plt"; pltMoreRows is joined to it, so the two may not share a key.
// The limit in tooLarge is written out as 16 MB in each of the four translations and is not
// computed, so a change of the upload bound means editing all four by hand.
const PageRow pltRows[] = {
    {"title", {"上传plt文件", "Upload a PLT file", "Subir un archivo PLT", "Enviar um arquivo PLT"}},
    {"port", {"串口", "Serial port", "Puerto serie", "Porta serial"}},
    {"other", {"其他端口…", "Other port…", "Otro puerto…", "Outra porta…"}},
    {"portName", {"端口名称", "Port name", "Nombre del puerto", "Nome da porta"}},
    {"baud", {"波特率", "Baud rate", "Velocidad (baudios)", "Taxa (baud)"}},
    {"file", {"plt文件", "PLT file", "Archivo PLT", "Arquivo PLT"}},
    {"submit", {"上传并切割", "Upload and cut", "Subir y cortar", "Enviar e cortar"}},
    {"upload", {"上传", "Upload", "Subida", "Envio"}},
    {"send", {"切割", "Cutting", "Corte", "Corte"}},
    {"done", {"发送完成", "Sent to the cutter", "Enviado al plóter", "Enviado para a plotter"}},
    {"failed", {"上传失败", "Upload failed", "Error al subir", "Falha no envio"}},
    {"portRefused", {"该端口不可用，请从列表中选择串口", "This port is not allowed: choose one from the list",
                     "Este puerto no está permitido: elija uno de la lista",
                     "Esta porta não é permitida: escolha uma da lista"}},
    {"folderFull", {"上传的文件超过 plt 文件夹给上传留的空间，请稍后再试或上传较小的文件",
                    "The upload is more than the plt folder keeps for uploads: try again later or send a smaller file",
                    "La subida supera lo que la carpeta plt guarda para subidas: inténtelo más tarde o envíe un archivo más pequeño",
                    "O envio passa do que a pasta plt guarda para envios: tente mais tarde ou envie um arquivo menor"}},
    {"busy", {"该端口正在切割另一个文件，请等待或取消", "This port is sending another file: wait or cancel it",
              "Este puerto está enviando otro archivo: espere o cancélelo",
              "Esta porta está enviando outro arquivo: aguarde ou cancele"}},
    {"sending", {"正在发送", "Sending", "Enviando", "Enviando"}},
    {"cancel", {"取消", "Cancel", "Cancelar", "Cancelar"}},
    {"cancelling", {"正在取消…", "Cancelling…", "Cancelando…", "Cancelando…"}},
    {"cancelled", {"已取消发送", "Send cancelled", "Envío cancelado", "Envio cancelado"}},
    {"files", {"plt 文件夹中的文件", "Files in the plt folder", "Archivos de la carpeta plt", "Arquivos da pasta plt"}},
    {"noFiles", {"还没有文件。", "No files yet.", "Aún no hay archivos.", "Nenhum arquivo ainda."}},
    {"sendAgain", {"再次切割", "Cut again", "Cortar de nuevo", "Cortar de novo"}},
    // An upload past the service's bound (MAX_PLT_UPLOAD_BYTES).
    {"tooLarge", {"文件太大，最大 16 MB", "The file is too large: 16 MB at most",
                  "El archivo es demasiado grande: 16 MB como máximo", "O arquivo é grande demais: 16 MB no máximo"}},
};

// The management page's printer and today's event lines, apart from the job
// list's texts.
const PageRow managePrinterRows[] = {
    {"printerTitle", {"打印机", "Printer", "Impresora", "Impressora"}},
    {"noPrinter", {"没有默认打印机", "No default printer", "No hay impresora predeterminada",
                   "Nenhuma impressora padrão"}},
    {"idle", {"就绪", "Ready", "Lista", "Pronta"}},
    {"processing", {"正在打印", "Printing", "Imprimiendo", "Imprimindo"}},
    {"stopped", {"已停止", "Stopped", "Detenida", "Parada"}},
    {"unknown", {"状态未知", "State unknown", "Estado desconocido", "Estado desconhecido"}},
    {"rejecting", {"不接受新任务", "Not taking new jobs", "No acepta trabajos nuevos", "Não aceita novos trabalhos"}},
    {"lastFailure", {"上次打印失败", "Last failed print", "Última impresión fallida", "Última impressão com falha"}},
    {"eventsTitle", {"今天的事件", "Today's events", "Eventos de hoy", "Eventos de hoje"}},
    {"noEvents", {"今天还没有事件。", "No events today yet.", "Aún no hay eventos hoy.", "Nenhum evento hoje ainda."}},
};

// What the print pages add when the printer fails a print.
const PageRow printStateRows[] = {
    {"notReady", {"打印机未就绪，请联系店员。", "The printer is not ready. Please ask the staff.",
                  "La impresora no está lista. Pida ayuda al personal.",
                  "A impressora não está pronta. Peça ajuda à equipe."}},
    {"storedTooMuch", {"这台设备一小时内提交的图片太多，请稍后再试。",
                       "This phone has sent too many pictures within the hour. Please try again later.",
                       "Este teléfono ha enviado demasiadas imágenes en una hora. Inténtelo más tarde.",
                       "Este telefone enviou imagens demais em uma hora. Tente mais tarde."}},
    {"diskFull", {"店内电脑的磁盘已满，暂时无法打印，请联系店员。",
                  "The shop computer's disk is full: printing is not possible now. Please ask the staff.",
                  "El disco del ordenador de la tienda está lleno: ahora no se puede imprimir. Pida ayuda al personal.",
                  "O disco do computador da loja está cheio: não é possível imprimir agora. Peça ajuda à equipe."}},
};

// The settings dialog of the window and the tray.
const PageRow settingsRows[] = {
    {"open", {"设置…", "Settings…", "Configuración…", "Configurações…"}},
    {"title", {"设置", "Settings", "Configuración", "Configurações"}},
    {"services", {"外部服务", "Outside services", "Servicios externos", "Serviços externos"}},
    {"IMG_API_HOST", {"图片服务", "Picture service", "Servicio de imágenes", "Serviço de imagens"}},
    {"CATALOGUE_API_HOST", {"产品目录服务", "Product catalogue", "Catálogo de productos", "Catálogo de produtos"}},
    {"MODEL_STORE_HOST", {"内容存储", "Content store", "Almacén de contenidos", "Armazém de conteúdos"}},
    {"VERSION_HOST", {"更新服务", "Update service", "Servicio de actualizaciones", "Serviço de atualizações"}},
    {"PLT_LIST_HOST", {"切割文件所在的电脑", "Computer with the cut files", "Equipo con los archivos de corte",
                       "Computador com os arquivos de corte"}},
    {"PROBE_HOST", {"探测地址（决定手机使用的地址）", "Probe address (picks the address phones use)",
                    "Dirección de sondeo (elige la dirección de los teléfonos)",
                    "Endereço de sondagem (escolhe o endereço dos telefones)"}},
    {"BLT_KEY", {".blt 文件密钥（8 个字符）", ".blt file key (8 characters)", "Clave de archivos .blt (8 caracteres)",
                 "Chave dos arquivos .blt (8 caracteres)"}},
    {"plotter", {"切割机", "Plotter", "Plóter", "Plotter"}},
    {"ports", {"允许的端口", "Allowed ports", "Puertos permitidos", "Portas permitidas"}},
    {"patterns", {"其他端口（模式，用逗号分隔）", "Other ports (patterns, separated by commas)",
                  "Otros puertos (patrones, separados por comas)", "Outras portas (padrões, separados por vírgulas)"}},
    {"folderLimit", {"plt 文件夹中上传文件的上限（MB）", "Limit of the uploads in the plt folder (MB)",
                     "Límite de las subidas en la carpeta plt (MB)", "Limite dos envios na pasta plt (MB)"}},
    {"shop", {"店铺", "Shop", "Tienda", "Loja"}},
    {"sessionIdle", {"管理页面空闲多少分钟后退出登录", "Log out of the management page after idle minutes",
                     "Cerrar la sesión de administración tras minutos sin uso",
                     "Sair da página de gestão após minutos sem uso"}},
    {"pictureKeep", {"已打印图片保留天数（0 为全部保留）", "Keep pictures of printed jobs (days, 0 keeps all)",
                     "Conservar imágenes de trabajos impresos (días, 0 conserva todas)",
                     "Manter imagens de trabalhos impressos (dias, 0 mantém todas)"}},
    {"autostart", {"随电脑启动", "Start with the computer", "Iniciar con el equipo", "Iniciar com o computador"}},
    {"save", {"保存", "Save", "Guardar", "Salvar"}},
    {"close", {"关闭", "Close", "Cerrar", "Fechar"}},
    {"restart", {"立即重启", "Restart now", "Reiniciar ahora", "Reiniciar agora"}},
    {"saved", {"已保存。新设置在程序下次启动时生效。", "Saved. The new settings apply when the program starts again.",
               "Guardado. La nueva configuración se aplica al volver a iniciar el programa.",
               "Salvo. As novas configurações valem quando o programa iniciar de novo."}},
    {"badHost", {"不是有效的主机名（例如 images.example.com 或 192.168.1.20:8080）",
                 "Not a host name (for example images.example.com or 192.168.1.20:8080)",
                 "No es un nombre de equipo (por ejemplo images.example.com o 192.168.1.20:8080)",
                 "Não é um nome de host (por exemplo images.example.com ou 192.168.1.20:8080)"}},
    {"badKey", {"密钥必须正好 8 个字符", "The key must be exactly 8 characters", "La clave debe tener exactamente 8 caracteres",
                "A chave deve ter exatamente 8 caracteres"}},
    {"saveFailed", {"无法保存设置：", "The settings could not be saved: ", "No se pudo guardar la configuración: ",
                    "Não foi possível salvar as configurações: "}},
    {"readFailed", {"设置文件有错误，请先修正：", "The settings file has an error; correct it first: ",
                    "El archivo de configuración tiene un error; corríjalo primero: ",
                    "O arquivo de configurações tem um erro; corrija-o primeiro: "}},
};

// The management page at a glance: its header and sections, what each
// action answers next to its button, the questions before what cannot be
// undone, and the password's rules.
const PageRow manageMoreRows[] = {
    {"sections", {"页面分区", "Sections", "Secciones", "Seções"}},
    {"tabPrinter", {"打印机和事件", "Printer and events", "Impresora y eventos", "Impressora e eventos"}},
    {"tabStorage", {"存储和备份", "Storage and backup", "Almacenamiento y copia", "Armazenamento e cópia"}},
    {"titleWaiting", {"{n} 个等待", "{n} waiting", "{n} en espera", "{n} aguardando"}},
    {"picture", {"任务 #{number} 的图片", "Picture of job #{number}", "Imagen del trabajo #{number}",
                 "Imagem do trabalho #{number}"}},
    {"removeJob", {"删除", "Remove", "Eliminar", "Remover"}},
    {"cancel", {"取消", "Cancel", "Cancelar", "Cancelar"}},
    {"askReprint", {"再次打印任务 #{number}？将多打印一份。", "Print job #{number} again? Another copy will be printed.",
                    "¿Imprimir de nuevo el trabajo #{number}? Se imprimirá otra copia.",
                    "Imprimir novamente o trabalho #{number}? Outra cópia será impressa."}},
    {"askRemoveJob", {"删除等待中的任务 #{number} 及其图片？此操作无法撤销，该号码不会再次发放。",
                      "Remove the waiting job #{number} and its picture? This cannot be undone; its number is not given again.",
                      "¿Eliminar el trabajo en espera #{number} y su imagen? No se puede deshacer; su número no se vuelve a dar.",
                      "Remover o trabalho em espera #{number} e sua imagem? Não pode ser desfeito; seu número não é dado de novo."}},
    {"askRemovePictures", {"删除 {n} 个打印超过 {days} 天的任务的图片？此操作无法撤销，任务记录保留。",
                           "Remove the pictures of {n} printed jobs older than {days} days? This cannot be undone; the jobs stay in the list.",
                           "¿Borrar las imágenes de {n} trabajos impresos con más de {days} días? No se puede deshacer; los trabajos quedan en la lista.",
                           "Apagar as imagens de {n} trabalhos impressos com mais de {days} dias? Não pode ser desfeito; os trabalhos ficam na lista."}},
    {"nothingToRemove", {"没有打印超过 {days} 天且仍有图片的任务。", "No printed job older than {days} days still has its picture.",
                         "Ningún trabajo impreso con más de {days} días conserva su imagen.",
                         "Nenhum trabalho impresso com mais de {days} dias ainda tem imagem."}},
    {"printedNow", {"已打印。", "Printed.", "Impreso.", "Impresso."}},
    {"jobRemoved", {"任务 #{number} 已删除。", "Job #{number} removed.", "Trabajo #{number} eliminado.",
                    "Trabalho #{number} removido."}},
    {"jobPrinted", {"该任务已打印，不能删除。", "This job has been printed and stays.", "Este trabajo ya se imprimió y se queda.",
                    "Este trabalho já foi impresso e fica."}},
    {"jobGone", {"该任务已不存在。", "This job no longer exists.", "Este trabajo ya no existe.", "Este trabalho não existe mais."}},
    {"printerNotReady", {"打印机未就绪（{state}），任务仍在等待。请检查打印机后重试。",
                         "The printer is not ready ({state}); the job is still waiting. Check the printer and try again.",
                         "La impresora no está lista ({state}); el trabajo sigue en espera. Revise la impresora y vuelva a intentarlo.",
                         "A impressora não está pronta ({state}); o trabalho continua aguardando. Verifique a impressora e tente de novo."}},
    {"serverError", {"电脑上的服务出错（{status}），请重试。", "The service on the shop PC failed ({status}). Please try again.",
                     "El servicio del PC de la tienda falló ({status}). Vuelva a intentarlo.",
                     "O serviço no PC da loja falhou ({status}). Tente de novo."}},
    {"networkError", {"服务没有应答，请检查网络后重试。", "No answer from the service. Check the network and try again.",
                      "El servicio no responde. Revise la red y vuelva a intentarlo.",
                      "O serviço não responde. Verifique a rede e tente de novo."}},
    {"modeSaved", {"打印模式已保存。", "Print mode saved.", "Modo de impresión guardado.", "Modo de impressão salvo."}},
    {"repeatNew", {"再次输入新密码", "Repeat the new password", "Repita la contraseña nueva", "Repita a nova senha"}},
    {"pwdRule", {"至少 {n} 个字符。", "At least {n} characters.", "Al menos {n} caracteres.", "Pelo menos {n} caracteres."}},
    {"pwdShort", {"新密码至少需要 {n} 个字符。", "The new password needs at least {n} characters.",
                  "La contraseña nueva necesita al menos {n} caracteres.", "A nova senha precisa de pelo menos {n} caracteres."}},
    {"pwdMismatch", {"两次输入的新密码不一致。", "The two new passwords differ.", "Las dos contraseñas nuevas no coinciden.",
                     "As duas novas senhas são diferentes."}},
    {"pwdWrongOld", {"旧密码不正确。", "The old password is wrong.", "La contraseña actual no es correcta.", "A senha atual está errada."}},
    {"pwdNoUser", {"没有这个用户名。", "There is no user of that name.", "No hay ningún usuario con ese nombre.",
                   "Não há usuário com esse nome."}},
    {"pwdChanged", {"密码已修改。其他设备上的登录已结束。", "Password changed. Log-ins on other devices have ended.",
                    "Contraseña cambiada. Las sesiones en otros dispositivos han terminado.",
                    "Senha alterada. As sessões em outros aparelhos foram encerradas."}},
    {"removalFailed", {"删除图片失败，请重试。", "Removing the pictures failed. Please try again.",
                       "No se pudieron borrar las imágenes. Vuelva a intentarlo.",
                       "Não foi possível apagar as imagens. Tente de novo."}},
};

// The customer's pages beyond the main table: the result of a print, the
// ticket's own page, what to do first, an unreachable catalogue.
const PageRow customerRows[] = {
    {"printingNow", {"正在打印", "Printing now", "Imprimiendo ahora", "Imprimindo agora"}},
    {"showAtCounter", {"请在柜台出示此号码", "Show this number at the counter", "Muestre este número en el mostrador",
                       "Mostre este número no balcão"}},
    {"printAnother", {"再打印一张", "Print another", "Imprimir otra", "Imprimir outra"}},
    {"tryAgain", {"重试", "Try again", "Reintentar", "Tentar de novo"}},
    {"sending", {"正在提交…", "Sending…", "Enviando…", "Enviando…"}},
    {"networkError", {"网络错误，请重试。", "Network error. Please try again.", "Error de red. Inténtelo de nuevo.",
                      "Erro de rede. Tente de novo."}},
    {"tooLarge", {"图片太大，请缩小后重试。", "The picture is too large. Please use a smaller one.",
                  "La imagen es demasiado grande. Use una más pequeña.",
                  "A imagem é grande demais. Use uma menor."}},
    {"busy", {"服务器繁忙，请稍后重试。", "The service is busy. Please try again in a moment.",
              "El servicio está ocupado. Inténtelo de nuevo en un momento.",
              "O serviço está ocupado. Tente de novo em instantes."}},
    {"printFailed", {"打印失败。", "The print failed.", "La impresión falló.", "A impressão falhou."}},
    {"watchTicket", {"查看打印进度", "Follow this ticket", "Seguir este número", "Acompanhar este número"}},
    {"chooseModelFirst", {"请先选择产品型号和尺寸。", "First choose the model and the size.",
                          "Primero elija el modelo y el tamaño.", "Primeiro escolha o modelo e o tamanho."}},
    {"chooseSizeFirst", {"请先选择打印尺寸。", "First choose the print size.", "Primero elija el tamaño de impresión.",
                         "Primeiro escolha o tamanho da impressão."}},
    {"addPictureFirst", {"请添加图片或文字。", "Add a picture or a text.", "Añada una imagen o un texto.",
                         "Adicione uma imagem ou um texto."}},
    {"catalogueUnavailable", {"产品目录暂时无法访问。", "The catalogue is unavailable right now.",
                              "El catálogo no está disponible ahora.", "O catálogo está indisponível agora."}},
    {"picturesUnavailable", {"店铺图片暂时无法访问。", "The shop's pictures are unavailable right now.",
                             "Las imágenes de la tienda no están disponibles ahora.",
                             "As imagens da loja estão indisponíveis agora."}},
    {"ticketTitle", {"您的号码", "Your ticket", "Su número", "Seu número"}},
    {"stateWaiting", {"等待店员确认", "Waiting for the staff", "Esperando al personal", "Aguardando a equipe"}},
    {"statePrinting", {"正在打印", "Printing", "Imprimiendo", "Imprimindo"}},
    {"statePrinted", {"已打印", "Printed", "Impreso", "Impresso"}},
    {"stateRemoved", {"已被店铺删除", "Removed by the shop", "Eliminado por la tienda", "Removido pela loja"}},
    {"refreshes", {"本页每隔几秒自动刷新。", "This page refreshes every few seconds.",
                   "Esta página se actualiza cada pocos segundos.", "Esta página atualiza a cada poucos segundos."}},
    {"backToPrint", {"返回打印页面", "Back to the print page", "Volver a la página de impresión",
                     "Voltar à página de impressão"}},
    {"cardPage", {"打印卡片", "Print a card", "Imprimir una tarjeta", "Imprimir um cartão"}},
    {"otherPage", {"其他产品", "Other products", "Otros productos", "Outros produtos"}},
    {"qrLabel", {"本页面地址的二维码", "QR code of this page's address", "Código QR de la dirección de esta página",
                 "QR code do endereço desta página"}},
};

// What the plotter page adds to its texts: the saved name, a send's times,
// previews.
const PageRow pltMoreRows[] = {
    {"savedAs", {"已保存为", "Saved as", "Guardado como", "Salvo como"}},
    {"formatError", {"格式错误，请上传plt格式文件", "Wrong format: please upload a .plt file",
                     "Formato incorrecto: suba un archivo .plt", "Formato errado: envie um arquivo .plt"}},
    {"elapsed", {"已用", "Elapsed", "Transcurrido", "Decorrido"}},
    {"remaining", {"剩余约", "time left about", "quedan unos", "faltam cerca de"}},
    {"preview", {"预览", "Preview", "Vista previa", "Visualizar"}},
    {"noPreview", {"无法预览此文件", "This file cannot be previewed", "Este archivo no se puede previsualizar",
                   "Este arquivo não pode ser visualizado"}},
    {"beingCut", {"正在切割", "Being cut", "Cortándose", "Sendo cortado"}},
};

// The window program's own texts beyond the window's tabs: the tray icon and
// what a start that fails tells the person who started it.
const PageRow windowRows[] = {
    {"trayTooltip", {"打印服务程序", "Corvanta print service", "Servicio de impresión Corvanta",
                     "Serviço de impressão Corvanta"}},
    {"trayShow", {"显示窗口", "Show the window", "Mostrar la ventana", "Mostrar a janela"}},
    {"trayExit", {"退出", "Exit", "Salir", "Sair"}},
    {"startFailed", {"打印服务程序无法启动", "The print service cannot start", "El servicio de impresión no puede iniciarse",
                     "O serviço de impressão não pode iniciar"}},
    {"firstRunTitle", {"第一次启动", "First start", "Primer inicio", "Primeiro início"}},
    {"firstRunIntro", {"请为管理员 admin 设定密码（管理页面登录时使用）。",
                       "Choose the password of the administrator admin (for the management page).",
                       "Elija la contraseña del administrador admin (para la página de administración).",
                       "Escolha a senha do administrador admin (para a página de administração)."}},
    {"password", {"密码", "Password", "Contraseña", "Senha"}},
    {"passwordAgain", {"再次输入密码", "The password again", "La contraseña otra vez", "A senha novamente"}},
    {"passwordEmpty", {"密码不能为空。", "The password may not be empty.", "La contraseña no puede estar vacía.",
                       "A senha não pode ficar vazia."}},
    {"passwordsDiffer", {"两次输入的密码不一致。", "The two passwords differ.", "Las dos contraseñas no coinciden.",
                         "As duas senhas são diferentes."}},
    {"phoneAddress", {"手机访问地址:", "Phones open:", "Los teléfonos abren:", "Os celulares abrem:"}},
    {"whatToDo", {"请按上面的提示处理，然后重新启动程序。详细信息已写入日志。",
                  "Correct what is named above, then start the program again. The same text is in the log.",
                  "Corrija lo indicado arriba y vuelva a iniciar el programa. El mismo texto está en el registro.",
                  "Corrija o indicado acima e inicie o programa novamente. O mesmo texto está no registro."}},
    // The version tab's label before the version, the language tab's caption
    // (the same in every language, so that anyone finds it), and each
    // language's own name in the language choice.
    {"versionLabel", {"Version: V", "Version: V", "Version: V", "Version: V"}},
    {"languageTab", {"语言/Language", "语言/Language", "语言/Language", "语言/Language"}},
    {"languageName", {"中文", "English", "Español", "Português"}},
    {"cancel", {"取消", "Cancel", "Cancelar", "Cancelar"}},
};

// The window's warning when Windows' firewall keeps the phones out, its
// button (the rule the setup adds) and the way to allow it by hand.
const PageRow firewallRows[] = {
    {"firewallBlocked",
     {"店铺网络上的手机无法访问本店：Windows 防火墙没有允许连接本程序的规则。",
      "Phones on the shop's network cannot reach the shop: Windows' firewall has no rule that lets them in.",
      "Los teléfonos de la red de la tienda no llegan a la tienda: el firewall de Windows no tiene ninguna regla "
      "que les deje entrar.",
      "Os celulares na rede da loja não alcançam a loja: o firewall do Windows não tem nenhuma regra que os deixe "
      "entrar."}},
    {"firewallHowTo",
     {"请点击按钮（Windows 会请求管理员许可），或手动设置：Windows 安全中心 → 防火墙和网络保护 → 允许应用通过防火墙 → "
      "为专用网络勾选 Corvanta。",
      "Press the button (Windows asks for an administrator), or allow it by hand: Windows Security → Firewall & "
      "network protection → Allow an app through firewall → tick Corvanta for private networks.",
      "Pulse el botón (Windows pide un administrador) o permítalo a mano: Seguridad de Windows → Firewall y protección "
      "de red → Permitir una aplicación a través del firewall → marque Corvanta para redes privadas.",
      "Clique no botão (o Windows pede um administrador) ou permita manualmente: Segurança do Windows → Firewall e "
      "proteção de rede → Permitir um aplicativo pelo firewall → marque o Corvanta para redes privadas."}},
    {"firewallAllow",
     {"允许手机连接", "Let the phones in", "Dejar entrar a los teléfonos", "Deixar os celulares entrarem"}},
};

// A table made of one block of rows or more; a key twice is a mistake.
language::PageTexts page_of(std::string page, std::initializer_list<std::span<const PageRow>> blocks) {
  // The name is moved into the result and the parameter is not used again. This is why the error
  // message below takes the name from texts.page: page itself has been moved from and its content
  // can no longer be relied on.
  language::PageTexts texts{std::move(page), {}};
  // One pass for each language, in the order of the columns, so that the table at position i
  // always has the id i. The 4 has to agree with the size of PageRow::text; a fifth language needs
  // both changed, the rows filled in, and the range in the message of start_with.
  for (int i = 0; i < 4; ++i) {
    // The id is stored in the table itself. page_table later reads it from the current table of
    // the main page and uses it as the position in another page's tables, so an id that differed
    // from the position would mix languages between pages.
    LangTable table{i, {}};
    // Walks the blocks as if they were one long list. The spans only view the static row arrays,
    // and nothing is copied until emplace makes the entry. emplace leaves an existing entry alone
    // and reports false, which becomes the exception naming key and page; a plain assignment would
    // silently let the later row win. For example, "cancel" added to pltMoreRows would be refused,
    // as pltRows already has it. The pass for language 0 already finds such a key, since all
    // languages share the same keys.
    for (std::span<const PageRow> rows : blocks)
      for (const PageRow& row : rows)
        if (!table.text.emplace(row.key, row.text[i]).second)
          throw std::logic_error("the text " + std::string(row.key) + " twice in the table " + texts.page);
    // The filled map is moved, not copied, into the result. The local table is left empty-handed,
    // which does no harm because the next pass makes a new one with the next id.
    texts.tables.push_back(std::move(table));
  }
  // The tables are not yet at their final place: the list that initializes page_texts is copied
  // into the vector afterwards. No pointer or reference to a table may therefore be taken in here;
  // the definition of languages takes them only once page_texts is complete.
  return texts;
}

}  // namespace

namespace language {

// All pages, built once and const from then on, so the vectors never move their elements and
// pointers to the tables stay good. The page "main" must stay first, because languages reads
// page_texts.front(). Names should differ, since page_texts_of stops at the first match. An
// exception from page_of leaves a static initializer here, where nothing can catch it, so a key
// given twice ends the program through std::terminate at its start and not when the text is first
// shown.
const std::vector<PageTexts> page_texts{page_of("main", {mainRows}),
                                        page_of("login", {loginRows}),
                                        page_of("manage", {manageRows, manageMoreRows}),
                                        page_of("manage_jobs", {manageJobsRows}),
                                        page_of("manage_printer", {managePrinterRows}),
                                        page_of("manage_storage", {manageStorageRows}),
                                        page_of("plt", {pltRows, pltMoreRows}),
                                        page_of("customer", {customerRows, printStateRows}),
                                        page_of("window", {windowRows, firewallRows}),
                                        page_of("settings", {settingsRows})};

// The main page's table for each language, indexed like the columns of PageRow: 0 Chinese, 1
// English, 2 Spanish, 3 Portuguese. It must be defined after page_texts, as objects of one source
// file are initialized in the order they are defined, and reading page_texts earlier would find no
// first element. The lambda is called on the spot so that the vector can be filled in a loop and
// still be const.
const std::vector<const LangTable*> languages = [] {
  // Pointers are kept instead of copies, so a table got through lang() is the very object that
  // page_texts_of("main") returns, and changing the language costs no copying of texts.
  std::vector<const LangTable*> tables;
  // The loop variable has to be a reference. With a copy, the address taken would be that of a
  // local object which is gone after each pass, and every pointer in the list would dangle.
  for (const LangTable& table : page_texts.front().tables) tables.push_back(&table);
  // The parentheses run the lambda, so languages holds its result, the four pointers, and not the
  // lambda itself.
  return tables;
}();

}  // namespace language

namespace {

// The table of the language in use; until start_with or make_current is called this is number 0,
// Chinese. The tables never change after they are built, so an atomic pointer is enough without a
// lock: a reader on another thread gets either the old table or the new one, each complete. It is
// initialized after languages, whose first entry it takes. Initializers of static objects in other
// source files should not ask for texts, because the order between source files is not fixed and
// the pointer may still be null then.
std::atomic<const LangTable*> current{language::languages.front()};
// The number given to start_with, kept apart from current so that it survives later calls of
// make_current. It is a plain int, not an atomic: start_with has to finish before other threads
// may call langIndex.
int start_index = 0;

}  // namespace

namespace language {

// Returns the main page's table for the language in use at this moment. Each call loads the
// pointer anew, so two calls can give different languages if make_current runs between them. Code
// that needs several texts in one language should keep the returned reference and read them all
// from it; the table outlives any change of language.
const LangTable& lang() { return *current.load(); }

// Returns the number set by start_with, not the language now shown. After start_with(1) and
// make_current(2) it still gives 1, while lang().id gives 2. Code that wants the language in use
// has to read lang().id.
int langIndex() { return start_index; }

// Sets both the start index and the current table, whereas make_current changes only the table.
// The range is tested before anything is written, so after an exception both keep their former
// values. Calling it again is possible and moves langIndex() as well.
void start_with(int i) {
  // Both ends are tested because i is signed: -1 and 4 are refused, 0 and 3 pass. The size is cast
  // to int so that the comparison stays signed; otherwise a negative i would be converted to a
  // huge unsigned number. The bound follows the list, but the "0 to 3" in the message is fixed
  // text.
  if (i < 0 || i >= static_cast<int>(languages.size()))
    throw std::runtime_error("the stored interface language " + std::to_string(i) + " is not one of 0 to 3");
  // Written without synchronization, so no other thread may be reading it through langIndex at
  // this time.
  start_index = i;
  // Plain indexing is enough here, as the test above has already limited i to the positions of the
  // list. The two stores are not one atomic step: a thread calling lang() in between still gets
  // the former table.
  current.store(languages[i]);
}

// Changes the language while the program runs and leaves langIndex() as it was. The check is made
// by at(): 4 is past the end, and -1 turns into a huge unsigned position, so both throw
// std::out_of_range, not the std::runtime_error of start_with. The exception comes before the
// store, so the language in use stays as it was. References already handed out stay valid but keep
// the old language; texts on the screen change only when they are looked up again.
void make_current(int i) { current.store(languages.at(i)); }

}  // namespace language

namespace language {

// Gives all four tables of a page, in the order of the language index and whatever language is in
// use, for callers that want every translation or pick the language themselves.
// page_texts_of("login")[3]["password"] is "Senha" even while the window is in English. The
// reference stays valid while the program runs.
const std::vector<LangTable>& page_texts_of(std::string_view page) {
  // A plain search from the front is enough for ten pages. The elements are taken by reference:
  // returning texts.tables from a copy would hand out a reference to something already destroyed.
  // The names are compared exactly, with no regard for blocks: "manage" does not find
  // "manage_jobs".
  for (const auto& texts : page_texts)
    if (texts.page == page) return texts.tables;
  // An unknown name is treated as a mistake of the caller, like an unknown key, and throws instead
  // of returning an empty list, for which there would be no object to refer to.
  throw std::out_of_range("no page texts " + std::string(page));
}

// The table of one page in the language in use, which joins the two lookups: the page by its name,
// the language by the id of the current main table. With Spanish in use, lang().id is 2, so
// page_table("login") is the third table of that page and its "password" is "Contraseña". For
// "main" the result is the same object as lang(). An unknown page throws std::out_of_range.
const LangTable& page_table(std::string_view page) {
  // The id can serve as a position only because page_of gives each page its tables in the order 0
  // to 3. The language is read once per call, so the reference returned belongs to one language
  // even if another thread changes it meanwhile.
  return page_texts_of(page).at(static_cast<std::size_t>(lang().id));
}

// A shortcut for the texts of the page "window", which windowRows and firewallRows form together.
// The captions of the window's tabs are in the main page instead, so window_text("help") throws
// while lang()["help"] works. Page and language are looked up again at each call: after
// make_current the next call gives the new language, but a reference kept from before does not
// follow.
const std::string& window_text(std::string_view key) { return page_table("window")[key]; }

}  // namespace language
