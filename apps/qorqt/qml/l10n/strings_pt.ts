<?xml version='1.0' encoding='utf-8'?>
<TS version="2.1" language="pt" sourcelanguage="en">
    <context>
        <name>DiagnosticReportSuccessPage</name>
        <message>
            <source>The archive &lt;b&gt;%1&lt;/b&gt; was saved to the Desktop.</source>
            <translation>O arquivo &lt;b&gt;%1&lt;/b&gt; foi guardado na área de trabalho.</translation>
        </message>
    </context>
    <context>
        <name>DiagnosticReportSuccessPageForm.ui</name>
        <message>
            <source>Diagnostic Report Created</source>
            <translation>Relatório de diagnóstico criado</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Dispensar</translation>
        </message>
        <message>
            <source>Show File Location</source>
            <translation>Mostrar localização do ficheiro</translation>
        </message>
    </context>
    <context>
        <name>HOLNConnectionErrorPageForm.ui</name>
        <message>
            <source>Hollin is Not Responding</source>
            <translation>O Hollin não está a responder</translation>
        </message>
        <message>
            <source>An unknown error occurred while connecting to the Hollin.
Please restart your computer and try again.</source>
            <translation>Ocorreu um erro desconhecido ao ligar ao Hollin.
Reinicie o computador e tente novamente.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Sair</translation>
        </message>
        <message>
            <source>Create Diagnostic Report</source>
            <translation>Criar relatório de diagnóstico</translation>
        </message>
    </context>
    <context>
        <name>HomePage</name>
        <message>
            <source>Signed in: &lt;strong&gt;%1&lt;/strong&gt;</source>
            <translation>Sessão iniciada: &lt;strong&gt;%1&lt;/strong&gt;</translation>
        </message>
    </context>
    <context>
        <name>HomePageForm.ui</name>
        <message>
            <source>Home</source>
            <translation>Início</translation>
        </message>
    </context>
    <context>
        <name>LoadingPageForm.ui</name>
        <message>
            <source>Loading, please wait...</source>
            <translation>A carregar, aguarde...</translation>
        </message>
    </context>
    <context>
        <name>LoginPage</name>
        <message>
            <source>We are sorry, we could not complete that action.
Please check your Internet connection or try again.</source>
            <translation>Lamentamos, não foi possível concluir essa ação.
Verifique a sua ligação à Internet ou tente novamente.</translation>
        </message>
    </context>
    <context>
        <name>LoginPageForm.ui</name>
        <message>
            <source>Sign In</source>
            <translation>Iniciar sessão</translation>
        </message>
        <message>
            <source>Sign In...</source>
            <translation>Iniciar sessão...</translation>
        </message>
        <message>
            <source>If you do not have an account, you can create one as part of the sign-in process.</source>
            <translation>Se não tiver uma conta, pode criar uma durante o início de sessão.</translation>
        </message>
        <message>
            <source>If you do not see the sign-in form in your browser, click the "Sign In" button again.</source>
            <translation>Se não vir o formulário de início de sessão no navegador, clique novamente em "Iniciar sessão".</translation>
        </message>
    </context>
    <context>
        <name>LogoutPageForm.ui</name>
        <message>
            <source>Confirm Sign-out</source>
            <translation>Confirmar fim de sessão</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Terminar sessão</translation>
        </message>
        <message>
            <source>Cancel</source>
            <translation>Cancelar</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPage</name>
        <message>
            <source>An update to the &lt;strong&gt;Qorvane&lt;/strong&gt; is required to continue with &lt;strong&gt;%1&lt;/strong&gt;.</source>
            <translation>É necessária uma atualização do &lt;strong&gt;Qorvane&lt;/strong&gt; para continuar com &lt;strong&gt;%1&lt;/strong&gt;.</translation>
        </message>
    </context>
    <context>
        <name>MinimumVersionPageForm.ui</name>
        <message>
            <source>Update Required</source>
            <translation>Atualização necessária</translation>
        </message>
        <message>
            <source>Please check the &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; to install the latest updates.</source>
            <translation>Consulte o &lt;strong&gt;Brannor Mirrow&lt;/strong&gt; para instalar as atualizações mais recentes.</translation>
        </message>
        <message>
            <source>Open Website...</source>
            <translation>Abrir website...</translation>
        </message>
        <message>
            <source>Dismiss</source>
            <translation>Dispensar</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPage</name>
        <message>
            <source>We are sorry, we are still not able to contact our servers.
Please ensure you are connected to the Internet and try again.</source>
            <translation>Lamentamos, ainda não conseguimos contactar os nossos servidores.
Confirme que está ligado à Internet e tente novamente.</translation>
        </message>
    </context>
    <context>
        <name>NoInternetPageForm.ui</name>
        <message>
            <source>We are sorry, a network problem occurred.</source>
            <translation>Lamentamos, ocorreu um problema de rede.</translation>
        </message>
        <message>
            <source>We could not contact our license servers. Your computer may not be connected to the Internet or our servers may be unavailable.</source>
            <translation>Não foi possível contactar os nossos servidores de licenças. O computador pode não estar ligado à Internet ou os nossos servidores podem estar indisponíveis.</translation>
        </message>
        <message>
            <source>Please ensure you are connected to the Internet. If the problem persists, please try again later.</source>
            <translation>Confirme que está ligado à Internet. Se o problema persistir, tente novamente mais tarde.</translation>
        </message>
        <message>
            <source>Quit</source>
            <translation>Sair</translation>
        </message>
        <message>
            <source>Retry</source>
            <translation>Tentar novamente</translation>
        </message>
    </context>
    <context>
        <name>ShutdownPage</name>
        <message>
            <source>The following applications must be closed before the &lt;strong&gt;%1&lt;/strong&gt; update can proceed.</source>
            <translation>As seguintes aplicações têm de ser fechadas antes de a atualização de &lt;strong&gt;%1&lt;/strong&gt; poder continuar.</translation>
        </message>
        <message>
            <source>Please save your work, close the applications and click 'Quit &amp; Install Update'.</source>
            <translation>Guarde o seu trabalho, feche as aplicações e clique em 'Sair e instalar atualização'.</translation>
        </message>
        <message>
            <source>Please save your work and close the applications. The update will be installed automatically.</source>
            <translation>Guarde o seu trabalho e feche as aplicações. A atualização será instalada automaticamente.</translation>
        </message>
        <message>
            <source>Quit &amp; Install Update</source>
            <translation>Sair e instalar atualização</translation>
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
            <translation>Feche as aplicações para instalar a atualização</translation>
        </message>
        <message>
            <source>Cancel Update Process</source>
            <translation>Cancelar a atualização</translation>
        </message>
    </context>
    <context>
        <name>StringConstants</name>
        <message>
            <source>If the problem persists, you can create a diagnostic report to send to &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</source>
            <translation>Se o problema persistir, pode criar um relatório de diagnóstico para enviar ao &lt;html&gt;&lt;style type="text/css"&gt;&lt;/style&gt;&lt;a href="%1"&gt;Brannor Support&lt;/a&gt;&lt;/html&gt;.</translation>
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
            <translation>Criar relatório de diagnóstico</translation>
        </message>
        <message>
            <source>Sign Out</source>
            <translation>Terminar sessão</translation>
        </message>
    </context>
    <context>
        <name>Brannor::Velk::VelkServiceMediator</name>
        <message>
            <source>Login successful</source>
            <translation>Sessão iniciada com êxito</translation>
        </message>
        <message>
            <source>You can now close the browser window</source>
            <translation>Já pode fechar a janela do navegador</translation>
        </message>
        <message>
            <source>Update Installation in Progress</source>
            <translation>Instalação da atualização em curso</translation>
        </message>
        <message>
            <source>Please close all applications</source>
            <translation>Feche todas as aplicações</translation>
        </message>
        <message>
            <source>Not signed in</source>
            <translation>Sessão não iniciada</translation>
        </message>
        <message>
            <source>All applications have closed.
Please click 'Quit &amp; Install Update'.</source>
            <translation>Todas as aplicações foram fechadas.
Clique em 'Sair e instalar atualização'.</translation>
        </message>
        <message>
            <source>All applications have closed.
Your update will be installed.</source>
            <translation>Todas as aplicações foram fechadas.
A atualização será instalada.</translation>
        </message>
        <message>
            <source>Welcome to Qorvane. Please sign in with your Brannor account to get started.</source>
            <translation>Bem-vindo ao Qorvane. Inicie sessão com a sua conta Brannor para começar.</translation>
        </message>
    </context>
</TS>