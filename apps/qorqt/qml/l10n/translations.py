#!/usr/bin/env python3
"""Writes the translations into the .ts files of the desktop app (run after lupdate refreshed them).

English is the source language: strings_en.ts keeps its entries untranslated. Texts of the mediator's
C++ context are added here too, so the toasts and the mediator's labels are translated with the pages.
"""
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

LANGS = ["de", "es", "fr", "it", "ja", "pt", "ru", "zh"]
MEDIATOR_CONTEXT = "Brannor::Velk::VelkServiceMediator"

T = {
 "The archive <b>%1</b> was saved to the Desktop.": {
  "de": "Das Archiv <b>%1</b> wurde auf dem Desktop gespeichert.",
  "es": "El archivo <b>%1</b> se ha guardado en el escritorio.",
  "fr": "L'archive <b>%1</b> a été enregistrée sur le bureau.",
  "it": "L'archivio <b>%1</b> è stato salvato sul desktop.",
  "ja": "アーカイブ <b>%1</b> をデスクトップに保存しました。",
  "pt": "O arquivo <b>%1</b> foi guardado na área de trabalho.",
  "ru": "Архив <b>%1</b> сохранён на рабочем столе.",
  "zh": "归档文件 <b>%1</b> 已保存到桌面。"},
 "Diagnostic Report Created": {
  "de": "Diagnosebericht erstellt", "es": "Informe de diagnóstico creado", "fr": "Rapport de diagnostic créé",
  "it": "Rapporto diagnostico creato", "ja": "診断レポートを作成しました", "pt": "Relatório de diagnóstico criado",
  "ru": "Диагностический отчёт создан", "zh": "已创建诊断报告"},
 "Dismiss": {
  "de": "Schließen", "es": "Descartar", "fr": "Ignorer", "it": "Ignora", "ja": "閉じる", "pt": "Dispensar",
  "ru": "Закрыть", "zh": "关闭"},
 "Show File Location": {
  "de": "Speicherort anzeigen", "es": "Mostrar ubicación del archivo", "fr": "Afficher l'emplacement du fichier",
  "it": "Mostra percorso del file", "ja": "ファイルの場所を表示", "pt": "Mostrar localização do ficheiro",
  "ru": "Показать расположение файла", "zh": "显示文件位置"},
 "Hollin is Not Responding": {
  "de": "Hollin antwortet nicht", "es": "Hollin no responde", "fr": "Hollin ne répond pas",
  "it": "Hollin non risponde", "ja": "Hollin が応答していません", "pt": "O Hollin não está a responder",
  "ru": "Hollin не отвечает", "zh": "Hollin 没有响应"},
 "An unknown error occurred while connecting to the Hollin.\nPlease restart your computer and try again.": {
  "de": "Beim Verbinden mit Hollin ist ein unbekannter Fehler aufgetreten.\nBitte starten Sie den Computer neu und versuchen Sie es erneut.",
  "es": "Se ha producido un error desconocido al conectar con Hollin.\nReinicie el equipo e inténtelo de nuevo.",
  "fr": "Une erreur inconnue s'est produite lors de la connexion à Hollin.\nRedémarrez votre ordinateur et réessayez.",
  "it": "Si è verificato un errore sconosciuto durante la connessione a Hollin.\nRiavvia il computer e riprova.",
  "ja": "Hollin への接続中に不明なエラーが発生しました。\nコンピューターを再起動して、もう一度お試しください。",
  "pt": "Ocorreu um erro desconhecido ao ligar ao Hollin.\nReinicie o computador e tente novamente.",
  "ru": "При подключении к Hollin произошла неизвестная ошибка.\nПерезагрузите компьютер и повторите попытку.",
  "zh": "连接 Hollin 时发生未知错误。\n请重新启动计算机后重试。"},
 "Quit": {
  "de": "Beenden", "es": "Salir", "fr": "Quitter", "it": "Esci", "ja": "終了", "pt": "Sair", "ru": "Выйти", "zh": "退出"},
 "Create Diagnostic Report": {
  "de": "Diagnosebericht erstellen", "es": "Crear informe de diagnóstico", "fr": "Créer un rapport de diagnostic",
  "it": "Crea rapporto diagnostico", "ja": "診断レポートを作成", "pt": "Criar relatório de diagnóstico",
  "ru": "Создать диагностический отчёт", "zh": "创建诊断报告"},
 "Signed in: <strong>%1</strong>": {
  "de": "Angemeldet: <strong>%1</strong>", "es": "Sesión iniciada: <strong>%1</strong>",
  "fr": "Connecté : <strong>%1</strong>", "it": "Accesso eseguito: <strong>%1</strong>",
  "ja": "サインイン中: <strong>%1</strong>", "pt": "Sessão iniciada: <strong>%1</strong>",
  "ru": "Вход выполнен: <strong>%1</strong>", "zh": "已登录：<strong>%1</strong>"},
 "Home": {
  "de": "Start", "es": "Inicio", "fr": "Accueil", "it": "Home", "ja": "ホーム", "pt": "Início", "ru": "Главная", "zh": "主页"},
 "Loading, please wait...": {
  "de": "Wird geladen, bitte warten...", "es": "Cargando, espere...", "fr": "Chargement, veuillez patienter...",
  "it": "Caricamento in corso, attendere...", "ja": "読み込み中です。お待ちください...", "pt": "A carregar, aguarde...",
  "ru": "Загрузка, подождите...", "zh": "正在加载，请稍候..."},
 "We are sorry, we could not complete that action.\nPlease check your Internet connection or try again.": {
  "de": "Leider konnte diese Aktion nicht abgeschlossen werden.\nBitte prüfen Sie Ihre Internetverbindung oder versuchen Sie es erneut.",
  "es": "Lo sentimos, no hemos podido completar esa acción.\nCompruebe su conexión a Internet o inténtelo de nuevo.",
  "fr": "Nous sommes désolés, cette action n'a pas pu aboutir.\nVérifiez votre connexion Internet ou réessayez.",
  "it": "Siamo spiacenti, non è stato possibile completare l'azione.\nControlla la connessione a Internet o riprova.",
  "ja": "申し訳ありません。この操作を完了できませんでした。\nインターネット接続を確認するか、もう一度お試しください。",
  "pt": "Lamentamos, não foi possível concluir essa ação.\nVerifique a sua ligação à Internet ou tente novamente.",
  "ru": "К сожалению, не удалось выполнить это действие.\nПроверьте подключение к Интернету или повторите попытку.",
  "zh": "很抱歉，无法完成该操作。\n请检查您的互联网连接或重试。"},
 "Sign In": {
  "de": "Anmelden", "es": "Iniciar sesión", "fr": "Connexion", "it": "Accedi", "ja": "サインイン", "pt": "Iniciar sessão",
  "ru": "Вход", "zh": "登录"},
 "Sign In...": {
  "de": "Anmelden...", "es": "Iniciar sesión...", "fr": "Se connecter...", "it": "Accedi...", "ja": "サインイン...",
  "pt": "Iniciar sessão...", "ru": "Войти...", "zh": "登录..."},
 "If you do not have an account, you can create one as part of the sign-in process.": {
  "de": "Wenn Sie noch kein Konto haben, können Sie bei der Anmeldung eines erstellen.",
  "es": "Si no tiene una cuenta, puede crearla durante el inicio de sesión.",
  "fr": "Si vous n'avez pas de compte, vous pouvez en créer un lors de la connexion.",
  "it": "Se non hai un account, puoi crearne uno durante l'accesso.",
  "ja": "アカウントをお持ちでない場合は、サインインの途中で作成できます。",
  "pt": "Se não tiver uma conta, pode criar uma durante o início de sessão.",
  "ru": "Если у вас нет учётной записи, её можно создать при входе.",
  "zh": "如果您还没有帐户，可以在登录过程中创建一个。"},
 "If you do not see the sign-in form in your browser, click the \"Sign In\" button again.": {
  "de": "Wenn Sie das Anmeldeformular nicht im Browser sehen, klicken Sie erneut auf \"Anmelden\".",
  "es": "Si no ve el formulario de inicio de sesión en el navegador, vuelva a hacer clic en \"Iniciar sesión\".",
  "fr": "Si le formulaire de connexion n'apparaît pas dans votre navigateur, cliquez de nouveau sur \"Se connecter\".",
  "it": "Se il modulo di accesso non compare nel browser, fai di nuovo clic su \"Accedi\".",
  "ja": "ブラウザーにサインイン画面が表示されない場合は、もう一度「サインイン」をクリックしてください。",
  "pt": "Se não vir o formulário de início de sessão no navegador, clique novamente em \"Iniciar sessão\".",
  "ru": "Если форма входа не появилась в браузере, нажмите кнопку «Войти» ещё раз.",
  "zh": "如果浏览器中没有显示登录表单，请再次点击“登录”按钮。"},
 "Confirm Sign-out": {
  "de": "Abmelden bestätigen", "es": "Confirmar cierre de sesión", "fr": "Confirmer la déconnexion",
  "it": "Conferma disconnessione", "ja": "サインアウトの確認", "pt": "Confirmar fim de sessão",
  "ru": "Подтверждение выхода", "zh": "确认退出登录"},
 "Sign Out": {
  "de": "Abmelden", "es": "Cerrar sesión", "fr": "Se déconnecter", "it": "Esci dall'account", "ja": "サインアウト",
  "pt": "Terminar sessão", "ru": "Выйти из учётной записи", "zh": "退出登录"},
 "Cancel": {
  "de": "Abbrechen", "es": "Cancelar", "fr": "Annuler", "it": "Annulla", "ja": "キャンセル", "pt": "Cancelar",
  "ru": "Отмена", "zh": "取消"},
 "An update to the <strong>Qorvane</strong> is required to continue with <strong>%1</strong>.": {
  "de": "Um mit <strong>%1</strong> fortzufahren, ist ein Update von <strong>Qorvane</strong> erforderlich.",
  "es": "Se necesita una actualización de <strong>Qorvane</strong> para continuar con <strong>%1</strong>.",
  "fr": "Une mise à jour de <strong>Qorvane</strong> est nécessaire pour continuer avec <strong>%1</strong>.",
  "it": "Per continuare con <strong>%1</strong> è necessario un aggiornamento di <strong>Qorvane</strong>.",
  "ja": "<strong>%1</strong> を続けて使用するには、<strong>Qorvane</strong> の更新が必要です。",
  "pt": "É necessária uma atualização do <strong>Qorvane</strong> para continuar com <strong>%1</strong>.",
  "ru": "Чтобы продолжить работу с <strong>%1</strong>, требуется обновить <strong>Qorvane</strong>.",
  "zh": "需要更新 <strong>Qorvane</strong> 才能继续使用 <strong>%1</strong>。"},
 "Update Required": {
  "de": "Update erforderlich", "es": "Actualización necesaria", "fr": "Mise à jour requise",
  "it": "Aggiornamento necessario", "ja": "更新が必要です", "pt": "Atualização necessária",
  "ru": "Требуется обновление", "zh": "需要更新"},
 "Please check the <strong>Brannor Mirrow</strong> to install the latest updates.": {
  "de": "Bitte installieren Sie die neuesten Updates über <strong>Brannor Mirrow</strong>.",
  "es": "Consulte <strong>Brannor Mirrow</strong> para instalar las últimas actualizaciones.",
  "fr": "Consultez <strong>Brannor Mirrow</strong> pour installer les dernières mises à jour.",
  "it": "Controlla <strong>Brannor Mirrow</strong> per installare gli ultimi aggiornamenti.",
  "ja": "<strong>Brannor Mirrow</strong> で最新の更新プログラムをインストールしてください。",
  "pt": "Consulte o <strong>Brannor Mirrow</strong> para instalar as atualizações mais recentes.",
  "ru": "Установите последние обновления через <strong>Brannor Mirrow</strong>.",
  "zh": "请在 <strong>Brannor Mirrow</strong> 中安装最新更新。"},
 "Open Website...": {
  "de": "Website öffnen...", "es": "Abrir sitio web...", "fr": "Ouvrir le site web...", "it": "Apri sito web...",
  "ja": "Web サイトを開く...", "pt": "Abrir website...", "ru": "Открыть сайт...", "zh": "打开网站..."},
 "We are sorry, we are still not able to contact our servers.\nPlease ensure you are connected to the Internet and try again.": {
  "de": "Leider können wir unsere Server immer noch nicht erreichen.\nBitte stellen Sie sicher, dass Sie mit dem Internet verbunden sind, und versuchen Sie es erneut.",
  "es": "Lo sentimos, todavía no podemos contactar con nuestros servidores.\nCompruebe que está conectado a Internet e inténtelo de nuevo.",
  "fr": "Nous sommes désolés, nos serveurs restent injoignables.\nVérifiez que vous êtes connecté à Internet et réessayez.",
  "it": "Siamo spiacenti, non riusciamo ancora a contattare i nostri server.\nVerifica di essere connesso a Internet e riprova.",
  "ja": "申し訳ありません。まだサーバーに接続できません。\nインターネットに接続されていることを確認して、もう一度お試しください。",
  "pt": "Lamentamos, ainda não conseguimos contactar os nossos servidores.\nConfirme que está ligado à Internet e tente novamente.",
  "ru": "К сожалению, связаться с нашими серверами по-прежнему не удаётся.\nУбедитесь, что есть подключение к Интернету, и повторите попытку.",
  "zh": "很抱歉，仍然无法连接我们的服务器。\n请确认您已连接到互联网，然后重试。"},
 "We are sorry, a network problem occurred.": {
  "de": "Leider ist ein Netzwerkproblem aufgetreten.", "es": "Lo sentimos, se ha producido un problema de red.",
  "fr": "Nous sommes désolés, un problème de réseau est survenu.", "it": "Siamo spiacenti, si è verificato un problema di rete.",
  "ja": "申し訳ありません。ネットワークの問題が発生しました。", "pt": "Lamentamos, ocorreu um problema de rede.",
  "ru": "К сожалению, возникла проблема с сетью.", "zh": "很抱歉，出现了网络问题。"},
 "We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.": {
  "de": "Wir konnten unsere Lizenzserver nicht erreichen. Möglicherweise ist Ihr Computer nicht mit dem Internet verbunden oder unsere Server sind nicht verfügbar.",
  "es": "No hemos podido contactar con nuestros servidores de licencias. Es posible que su equipo no esté conectado a Internet o que nuestros servidores no estén disponibles.",
  "fr": "Nous n'avons pas pu joindre nos serveurs de licences. Votre ordinateur n'est peut-être pas connecté à Internet ou nos serveurs sont peut-être indisponibles.",
  "it": "Non è stato possibile contattare i nostri server delle licenze. Il computer potrebbe non essere connesso a Internet oppure i server potrebbero non essere disponibili.",
  "ja": "ライセンス サーバーに接続できませんでした。コンピューターがインターネットに接続されていないか、サーバーが利用できない可能性があります。",
  "pt": "Não foi possível contactar os nossos servidores de licenças. O computador pode não estar ligado à Internet ou os nossos servidores podem estar indisponíveis.",
  "ru": "Не удалось связаться с нашими серверами лицензий. Возможно, компьютер не подключён к Интернету или серверы недоступны.",
  "zh": "无法连接我们的许可证服务器。您的计算机可能未连接到互联网，或者我们的服务器暂时不可用。"},
 "Please ensure you are connected to the Internet. If the problem persists, please try again later.": {
  "de": "Bitte stellen Sie sicher, dass Sie mit dem Internet verbunden sind. Wenn das Problem weiterhin besteht, versuchen Sie es später erneut.",
  "es": "Compruebe que está conectado a Internet. Si el problema continúa, inténtelo más tarde.",
  "fr": "Vérifiez que vous êtes connecté à Internet. Si le problème persiste, réessayez plus tard.",
  "it": "Verifica di essere connesso a Internet. Se il problema persiste, riprova più tardi.",
  "ja": "インターネットに接続されていることを確認してください。問題が解決しない場合は、しばらくしてからもう一度お試しください。",
  "pt": "Confirme que está ligado à Internet. Se o problema persistir, tente novamente mais tarde.",
  "ru": "Убедитесь, что есть подключение к Интернету. Если проблема не исчезнет, повторите попытку позже.",
  "zh": "请确认您已连接到互联网。如果问题仍然存在，请稍后重试。"},
 "Retry": {
  "de": "Erneut versuchen", "es": "Reintentar", "fr": "Réessayer", "it": "Riprova", "ja": "再試行", "pt": "Tentar novamente",
  "ru": "Повторить", "zh": "重试"},
 "The following applications must be closed before the <strong>%1</strong> update can proceed.": {
  "de": "Die folgenden Anwendungen müssen geschlossen werden, bevor das Update von <strong>%1</strong> fortgesetzt werden kann.",
  "es": "Las siguientes aplicaciones deben cerrarse para que pueda continuar la actualización de <strong>%1</strong>.",
  "fr": "Les applications suivantes doivent être fermées avant que la mise à jour de <strong>%1</strong> puisse continuer.",
  "it": "Le seguenti applicazioni devono essere chiuse prima che l'aggiornamento di <strong>%1</strong> possa proseguire.",
  "ja": "<strong>%1</strong> の更新を続行するには、次のアプリケーションを終了する必要があります。",
  "pt": "As seguintes aplicações têm de ser fechadas antes de a atualização de <strong>%1</strong> poder continuar.",
  "ru": "Чтобы продолжить обновление <strong>%1</strong>, закройте следующие приложения.",
  "zh": "必须先关闭以下应用程序，<strong>%1</strong> 的更新才能继续。"},
 "Please save your work, close the applications and click 'Quit & Install Update'.": {
  "de": "Bitte speichern Sie Ihre Arbeit, schließen Sie die Anwendungen und klicken Sie auf 'Beenden und Update installieren'.",
  "es": "Guarde su trabajo, cierre las aplicaciones y haga clic en 'Salir e instalar actualización'.",
  "fr": "Enregistrez votre travail, fermez les applications et cliquez sur 'Quitter et installer la mise à jour'.",
  "it": "Salva il lavoro, chiudi le applicazioni e fai clic su 'Esci e installa aggiornamento'.",
  "ja": "作業内容を保存してアプリケーションを終了し、「終了して更新をインストール」をクリックしてください。",
  "pt": "Guarde o seu trabalho, feche as aplicações e clique em 'Sair e instalar atualização'.",
  "ru": "Сохраните работу, закройте приложения и нажмите «Выйти и установить обновление».",
  "zh": "请保存您的工作，关闭这些应用程序，然后点击“退出并安装更新”。"},
 "Please save your work and close the applications. The update will be installed automatically.": {
  "de": "Bitte speichern Sie Ihre Arbeit und schließen Sie die Anwendungen. Das Update wird automatisch installiert.",
  "es": "Guarde su trabajo y cierre las aplicaciones. La actualización se instalará automáticamente.",
  "fr": "Enregistrez votre travail et fermez les applications. La mise à jour sera installée automatiquement.",
  "it": "Salva il lavoro e chiudi le applicazioni. L'aggiornamento verrà installato automaticamente.",
  "ja": "作業内容を保存してアプリケーションを終了してください。更新は自動的にインストールされます。",
  "pt": "Guarde o seu trabalho e feche as aplicações. A atualização será instalada automaticamente.",
  "ru": "Сохраните работу и закройте приложения. Обновление будет установлено автоматически.",
  "zh": "请保存您的工作并关闭这些应用程序。更新将自动安装。"},
 "Quit & Install Update": {
  "de": "Beenden und Update installieren", "es": "Salir e instalar actualización",
  "fr": "Quitter et installer la mise à jour", "it": "Esci e installa aggiornamento", "ja": "終了して更新をインストール",
  "pt": "Sair e instalar atualização", "ru": "Выйти и установить обновление", "zh": "退出并安装更新"},
 "OK": {"de": "OK", "es": "Aceptar", "fr": "OK", "it": "OK", "ja": "OK", "pt": "OK", "ru": "ОК", "zh": "确定"},
 "Close Applications to Install Update": {
  "de": "Anwendungen schließen, um das Update zu installieren", "es": "Cierre las aplicaciones para instalar la actualización",
  "fr": "Fermez les applications pour installer la mise à jour", "it": "Chiudi le applicazioni per installare l'aggiornamento",
  "ja": "更新をインストールするにはアプリケーションを終了してください", "pt": "Feche as aplicações para instalar a atualização",
  "ru": "Закройте приложения для установки обновления", "zh": "关闭应用程序以安装更新"},
 "Cancel Update Process": {
  "de": "Update-Vorgang abbrechen", "es": "Cancelar la actualización", "fr": "Annuler la mise à jour",
  "it": "Annulla l'aggiornamento", "ja": "更新を中止", "pt": "Cancelar a atualização", "ru": "Отменить обновление",
  "zh": "取消更新"},
 "If the problem persists, you can create a diagnostic report to send to <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.": {
  "de": "Wenn das Problem weiterhin besteht, können Sie einen Diagnosebericht erstellen und an <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html> senden.",
  "es": "Si el problema continúa, puede crear un informe de diagnóstico y enviarlo a <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.",
  "fr": "Si le problème persiste, vous pouvez créer un rapport de diagnostic à envoyer à <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.",
  "it": "Se il problema persiste, puoi creare un rapporto diagnostico da inviare a <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.",
  "ja": "問題が解決しない場合は、診断レポートを作成して <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html> に送信できます。",
  "pt": "Se o problema persistir, pode criar um relatório de diagnóstico para enviar ao <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.",
  "ru": "Если проблема не исчезнет, создайте диагностический отчёт и отправьте его в <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>.",
  "zh": "如果问题仍然存在，您可以创建诊断报告并发送给 <html><style type=\"text/css\"></style><a href=\"%1\">Brannor Support</a></html>。"},
 "MyBrannor...": {
  "de": "MyBrannor...", "es": "MyBrannor...", "fr": "MyBrannor...", "it": "MyBrannor...", "ja": "MyBrannor...",
  "pt": "MyBrannor...", "ru": "MyBrannor...", "zh": "MyBrannor..."},
 # The mediator's own texts (toasts, labels, the list of programs to close).
 "Login successful": {
  "de": "Anmeldung erfolgreich", "es": "Inicio de sesión correcto", "fr": "Connexion réussie", "it": "Accesso riuscito",
  "ja": "サインインしました", "pt": "Sessão iniciada com êxito", "ru": "Вход выполнен", "zh": "登录成功"},
 "You can now close the browser window": {
  "de": "Sie können das Browserfenster jetzt schließen", "es": "Ya puede cerrar la ventana del navegador",
  "fr": "Vous pouvez maintenant fermer la fenêtre du navigateur", "it": "Ora puoi chiudere la finestra del browser",
  "ja": "ブラウザーのウィンドウを閉じてもかまいません", "pt": "Já pode fechar a janela do navegador",
  "ru": "Теперь окно браузера можно закрыть", "zh": "现在可以关闭浏览器窗口了"},
 "Update Installation in Progress": {
  "de": "Update wird installiert", "es": "Instalación de actualización en curso", "fr": "Installation de la mise à jour en cours",
  "it": "Installazione dell'aggiornamento in corso", "ja": "更新をインストールしています", "pt": "Instalação da atualização em curso",
  "ru": "Идёт установка обновления", "zh": "正在安装更新"},
 "Please close all applications": {
  "de": "Bitte schließen Sie alle Anwendungen", "es": "Cierre todas las aplicaciones", "fr": "Fermez toutes les applications",
  "it": "Chiudi tutte le applicazioni", "ja": "すべてのアプリケーションを終了してください", "pt": "Feche todas as aplicações",
  "ru": "Закройте все приложения", "zh": "请关闭所有应用程序"},
 "Not signed in": {
  "de": "Nicht angemeldet", "es": "Sin sesión iniciada", "fr": "Non connecté", "it": "Accesso non eseguito",
  "ja": "サインインしていません", "pt": "Sessão não iniciada", "ru": "Вход не выполнен", "zh": "未登录"},
 "All applications have closed.\nPlease click 'Quit & Install Update'.": {
  "de": "Alle Anwendungen wurden geschlossen.\nBitte klicken Sie auf 'Beenden und Update installieren'.",
  "es": "Se han cerrado todas las aplicaciones.\nHaga clic en 'Salir e instalar actualización'.",
  "fr": "Toutes les applications ont été fermées.\nCliquez sur 'Quitter et installer la mise à jour'.",
  "it": "Tutte le applicazioni sono state chiuse.\nFai clic su 'Esci e installa aggiornamento'.",
  "ja": "すべてのアプリケーションが終了しました。\n「終了して更新をインストール」をクリックしてください。",
  "pt": "Todas as aplicações foram fechadas.\nClique em 'Sair e instalar atualização'.",
  "ru": "Все приложения закрыты.\nНажмите «Выйти и установить обновление».",
  "zh": "所有应用程序均已关闭。\n请点击“退出并安装更新”。"},
 "All applications have closed.\nYour update will be installed.": {
  "de": "Alle Anwendungen wurden geschlossen.\nIhr Update wird installiert.",
  "es": "Se han cerrado todas las aplicaciones.\nSe instalará la actualización.",
  "fr": "Toutes les applications ont été fermées.\nVotre mise à jour va être installée.",
  "it": "Tutte le applicazioni sono state chiuse.\nL'aggiornamento verrà installato.",
  "ja": "すべてのアプリケーションが終了しました。\n更新がインストールされます。",
  "pt": "Todas as aplicações foram fechadas.\nA atualização será instalada.",
  "ru": "Все приложения закрыты.\nОбновление будет установлено.",
  "zh": "所有应用程序均已关闭。\n将安装您的更新。"},
}
# The mediator's welcome sentence: set by the app's code; kept in one place here.
WELCOME = "Welcome to Qorvane. Please sign in with your Brannor account to get started."
T[WELCOME] = {
  "de": "Willkommen bei Qorvane. Melden Sie sich mit Ihrem Brannor-Konto an, um loszulegen.",
  "es": "Le damos la bienvenida a Qorvane. Inicie sesión con su cuenta de Brannor para empezar.",
  "fr": "Bienvenue dans Qorvane. Connectez-vous avec votre compte Brannor pour commencer.",
  "it": "Benvenuto in Qorvane. Accedi con il tuo account Brannor per iniziare.",
  "ja": "Qorvane へようこそ。Brannor アカウントでサインインして始めましょう。",
  "pt": "Bem-vindo ao Qorvane. Inicie sessão com a sua conta Brannor para começar.",
  "ru": "Добро пожаловать в Qorvane. Войдите с учётной записью Brannor, чтобы начать.",
  "zh": "欢迎使用 Qorvane。请使用您的 Brannor 帐户登录以开始使用。"}
MEDIATOR_TEXTS = ["Login successful", "You can now close the browser window", "Update Installation in Progress",
                  "Please close all applications", "Not signed in",
                  "All applications have closed.\nPlease click 'Quit & Install Update'.",
                  "All applications have closed.\nYour update will be installed.", WELCOME]


def fill(path: Path, lang: str) -> list:
    tree = ET.parse(path)
    root = tree.getroot()
    contexts = {c.findtext("name"): c for c in root.findall("context")}
    ctx = contexts.get(MEDIATOR_CONTEXT)
    if ctx is None:
        ctx = ET.SubElement(root, "context")
        ET.SubElement(ctx, "name").text = MEDIATOR_CONTEXT
    present = {m.findtext("source") for m in ctx.findall("message")}
    for text in MEDIATOR_TEXTS:
        if text not in present:
            m = ET.SubElement(ctx, "message")
            ET.SubElement(m, "source").text = text
            ET.SubElement(m, "translation").set("type", "unfinished")
    missing = []
    for message in root.iter("message"):
        source = message.findtext("source")
        tr = message.find("translation")
        if lang == "en":
            tr.text = None
            tr.set("type", "unfinished")
            continue
        value = T.get(source, {}).get(lang)
        if value is None:
            missing.append(source)
            continue
        tr.text = value
        tr.attrib.pop("type", None)
    ET.indent(tree, "    ")
    tree.write(path, encoding="utf-8", xml_declaration=True)
    return missing


def main() -> int:
    folder = Path(__file__).resolve().parent
    failed = False
    for lang in LANGS + ["en"]:
        missing = fill(folder / f"strings_{lang}.ts", lang)
        for text in missing:
            print(f"{lang}: no translation for {text!r}", file=sys.stderr)
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
