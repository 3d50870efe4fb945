; The setup's own texts in the program's four interface languages (the
; pages' standard texts come with NSIS).

LangString SecProgram ${LANG_ENGLISH} "Corvanta (required)"
LangString SecProgram ${LANG_SIMPCHINESE} "Corvanta（必需）"
LangString SecProgram ${LANG_SPANISH} "Corvanta (obligatorio)"
LangString SecProgram ${LANG_PORTUGUESEBR} "Corvanta (obrigatório)"

LangString DescProgram ${LANG_ENGLISH} "The program, its pages and a Start-menu entry. A reinstall or an update keeps the shop's database, settings, pictures and cut files."
LangString DescProgram ${LANG_SIMPCHINESE} "程序、网页和开始菜单项。重新安装或更新时保留店铺的数据库、设置、图片和切割文件。"
LangString DescProgram ${LANG_SPANISH} "El programa, sus páginas y una entrada en el menú Inicio. Al reinstalar o actualizar se conservan la base de datos, los ajustes, las imágenes y los archivos de corte de la tienda."
LangString DescProgram ${LANG_PORTUGUESEBR} "O programa, suas páginas e um item no menu Iniciar. Ao reinstalar ou atualizar, o banco de dados, as configurações, as imagens e os arquivos de corte da loja são mantidos."

LangString SecDesktop ${LANG_ENGLISH} "Desktop shortcut"
LangString SecDesktop ${LANG_SIMPCHINESE} "桌面快捷方式"
LangString SecDesktop ${LANG_SPANISH} "Acceso directo en el escritorio"
LangString SecDesktop ${LANG_PORTUGUESEBR} "Atalho na área de trabalho"

LangString DescDesktop ${LANG_ENGLISH} "An icon on the desktop that opens Corvanta's window."
LangString DescDesktop ${LANG_SIMPCHINESE} "在桌面上放一个打开 Corvanta 窗口的图标。"
LangString DescDesktop ${LANG_SPANISH} "Un icono en el escritorio que abre la ventana de Corvanta."
LangString DescDesktop ${LANG_PORTUGUESEBR} "Um ícone na área de trabalho que abre a janela do Corvanta."

LangString SecAutostart ${LANG_ENGLISH} "Start with Windows"
LangString SecAutostart ${LANG_SIMPCHINESE} "开机自动启动"
LangString SecAutostart ${LANG_SPANISH} "Iniciar con Windows"
LangString SecAutostart ${LANG_PORTUGUESEBR} "Iniciar com o Windows"

LangString DescAutostart ${LANG_ENGLISH} "Starts Corvanta when you sign in to Windows, so that the phones reach the shop after a restart of the PC."
LangString DescAutostart ${LANG_SIMPCHINESE} "登录 Windows 时自动启动 Corvanta，电脑重启后手机仍能访问店铺。"
LangString DescAutostart ${LANG_SPANISH} "Inicia Corvanta al entrar en Windows, para que los teléfonos lleguen a la tienda después de reiniciar el PC."
LangString DescAutostart ${LANG_PORTUGUESEBR} "Inicia o Corvanta ao entrar no Windows, para que os celulares alcancem a loja depois de reiniciar o PC."

LangString SecFirewall ${LANG_ENGLISH} "Let the phones in (firewall)"
LangString SecFirewall ${LANG_SIMPCHINESE} "允许手机连接（防火墙）"
LangString SecFirewall ${LANG_SPANISH} "Dejar entrar a los teléfonos (firewall)"
LangString SecFirewall ${LANG_PORTUGUESEBR} "Deixar os celulares entrarem (firewall)"

LangString DescFirewall ${LANG_ENGLISH} "Allows incoming connections to Corvanta on private networks, so that the phones reach the shop. Windows asks for an administrator's permission."
LangString DescFirewall ${LANG_SIMPCHINESE} "在专用网络上允许连接到 Corvanta，手机才能访问店铺。Windows 会请求管理员许可。"
LangString DescFirewall ${LANG_SPANISH} "Permite las conexiones entrantes a Corvanta en redes privadas, para que los teléfonos lleguen a la tienda. Windows pide el permiso de un administrador."
LangString DescFirewall ${LANG_PORTUGUESEBR} "Permite conexões de entrada ao Corvanta em redes privadas, para que os celulares alcancem a loja. O Windows pede a permissão de um administrador."

LangString FirewallAsking ${LANG_ENGLISH} "Asking Windows for permission to add the firewall rule..."
LangString FirewallAsking ${LANG_SIMPCHINESE} "正在请求 Windows 允许添加防火墙规则……"
LangString FirewallAsking ${LANG_SPANISH} "Pidiendo a Windows permiso para añadir la regla del firewall..."
LangString FirewallAsking ${LANG_PORTUGUESEBR} "Pedindo ao Windows permissão para adicionar a regra do firewall..."

LangString FirewallFailed ${LANG_ENGLISH} "The firewall rule was not added: the phones cannot reach the shop yet. Allow Corvanta on private networks in Windows Security > Firewall > Allow an app through firewall, or run this setup again as an administrator."
LangString FirewallFailed ${LANG_SIMPCHINESE} "未添加防火墙规则：手机暂时无法访问店铺。请在“Windows 安全中心 > 防火墙 > 允许应用通过防火墙”中允许 Corvanta 使用专用网络，或以管理员身份重新运行本安装程序。"
LangString FirewallFailed ${LANG_SPANISH} "No se añadió la regla del firewall: los teléfonos aún no llegan a la tienda. Permita Corvanta en redes privadas en Seguridad de Windows > Firewall > Permitir una aplicación a través del firewall, o vuelva a ejecutar este instalador como administrador."
LangString FirewallFailed ${LANG_PORTUGUESEBR} "A regra do firewall não foi adicionada: os celulares ainda não alcançam a loja. Permita o Corvanta em redes privadas em Segurança do Windows > Firewall > Permitir um aplicativo pelo firewall, ou execute este instalador de novo como administrador."

LangString ProgramRunning ${LANG_ENGLISH} "Corvanta is running. End it with its tray icon (Exit / 退出), then press Retry."
LangString ProgramRunning ${LANG_SIMPCHINESE} "Corvanta 正在运行。请用托盘图标的“退出”结束它，然后点击“重试”。"
LangString ProgramRunning ${LANG_SPANISH} "Corvanta está en marcha. Ciérrelo con su icono de la bandeja (Salir / 退出) y pulse Reintentar."
LangString ProgramRunning ${LANG_PORTUGUESEBR} "O Corvanta está em execução. Feche-o pelo ícone da bandeja (Sair / 退出) e clique em Repetir."

LangString FinishText ${LANG_ENGLISH} "Corvanta is installed in $INSTDIR.$\r$\n$\r$\nAt its first start it asks for the administrator's password. Its window then shows the address that the customers' phones open."
LangString FinishText ${LANG_SIMPCHINESE} "Corvanta 已安装到 $INSTDIR。$\r$\n$\r$\n第一次启动时会要求设置管理员密码，之后窗口会显示顾客手机要打开的地址。"
LangString FinishText ${LANG_SPANISH} "Corvanta está instalado en $INSTDIR.$\r$\n$\r$\nAl primer inicio pide la contraseña del administrador. Después su ventana muestra la dirección que abren los teléfonos de los clientes."
LangString FinishText ${LANG_PORTUGUESEBR} "O Corvanta está instalado em $INSTDIR.$\r$\n$\r$\nNa primeira vez ele pede a senha do administrador. Depois a janela mostra o endereço que os celulares dos clientes abrem."

LangString SecData ${LANG_ENGLISH} "Also remove the shop's data"
LangString SecData ${LANG_SIMPCHINESE} "同时删除店铺数据"
LangString SecData ${LANG_SPANISH} "Eliminar también los datos de la tienda"
LangString SecData ${LANG_PORTUGUESEBR} "Remover também os dados da loja"

LangString DescData ${LANG_ENGLISH} "The database, the settings, the pictures and the cut files. Left unticked, they stay for the next installation."
LangString DescData ${LANG_SIMPCHINESE} "数据库、设置、图片和切割文件。不勾选则保留，供下次安装使用。"
LangString DescData ${LANG_SPANISH} "La base de datos, los ajustes, las imágenes y los archivos de corte. Sin marcar, se conservan para la próxima instalación."
LangString DescData ${LANG_PORTUGUESEBR} "O banco de dados, as configurações, as imagens e os arquivos de corte. Sem marcar, eles ficam para a próxima instalação."
