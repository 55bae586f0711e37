<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="it" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>L'archivio &lt;b&gt;%1&lt;/b&gt; è stato salvato sul desktop.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Rapporto diagnostico creato</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Ignora</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Mostra percorso del file</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>Hollin non risponde</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Si è verificato un errore sconosciuto durante la connessione a Hollin.
Riavvia il computer e riprova.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Esci</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Crea rapporto diagnostico</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Accesso eseguito: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Home</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>Caricamento in corso, attendere...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>Siamo spiacenti, non è stato possibile completare l'azione.
Controlla la connessione a Internet o riprova.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Accedi</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Accedi...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Se non hai un account, puoi crearne uno durante l'accesso.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Se il modulo di accesso non compare nel browser, fai di nuovo clic su "Accedi".</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Conferma disconnessione</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Esci dall'account</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Annulla</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>Per continuare con &lt;strong&gt;%1&lt;/strong&gt; è necessario un aggiornamento di &lt;strong&gt;Qorvane&lt;/strong&gt;.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Aggiornamento necessario</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Controlla &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; per installare gli ultimi aggiornamenti.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Apri sito web...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Ignora</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>Siamo spiacenti, non riusciamo ancora a contattare i nostri server.
Verifica di essere connesso a Internet e riprova.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>Siamo spiacenti, si è verificato un problema di rete.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>Non è stato possibile contattare i nostri server delle licenze. Il computer potrebbe non essere connesso a Internet oppure i server potrebbero non essere disponibili.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Verifica di essere connesso a Internet. Se il problema persiste, riprova più tardi.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Esci</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Riprova</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>Le seguenti applicazioni devono essere chiuse prima che l'aggiornamento di &lt;strong&gt;%1&lt;/strong&gt; possa proseguire.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Salva il lavoro, chiudi le applicazioni e fai clic su 'Esci e installa aggiornamento'.</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Salva il lavoro e chiudi le applicazioni. L'aggiornamento verrà installato automaticamente.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Esci e installa aggiornamento</translation>
        </message>
        <message>
            <source>OK</source>
            <translation>OK</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPageForm.ui</name>
        <message>
            <source>Close Applications to Install Update</source>
            <translation>Chiudi le applicazioni per installare l'aggiornamento</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Annulla l'aggiornamento</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Se il problema persiste, puoi creare un rapporto diagnostico da inviare a &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</translation>
        </message>
    </context>
    <context>
        <name>UserMenuPopupForm.ui</name>
        <message>
            <source>MyBrannor...</source>
            <translation>MyBrannor...</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Crea rapporto diagnostico</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Esci dall'account</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Accesso riuscito</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Ora puoi chiudere la finestra del browser</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Installazione dell'aggiornamento in corso</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Chiudi tutte le applicazioni</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Accesso non eseguito</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Tutte le applicazioni sono state chiuse.
Fai clic su 'Esci e installa aggiornamento'.</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Tutte le applicazioni sono state chiuse.
L'aggiornamento verrà installato.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Benvenuto in Qorvane. Accedi con il tuo account Brannor per iniziare.</translation>
        </message>
    </context>
</TS>